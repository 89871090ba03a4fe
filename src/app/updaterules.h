#pragma once

// The updater's own rules as pure functions: the version pattern and order,
// origins, the signed manifest and the installer's name and command line.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Studio {

// The largest manifest body read; one byte more is no valid manifest.
constexpr qsizetype kManifestLimit = 524288;
// Release notes keep at most this many characters.
constexpr qsizetype kReleaseNotesLimit = 12000;
// A manifest may be issued at most this many seconds ahead of our clock...
constexpr qint64 kManifestIssuedAhead = 300;
// ...and be valid for at most this many seconds after it was issued.
constexpr qint64 kManifestLifetime = 604800;

// Three decimal numbers of up to nine digits without leading zeros, joined by
// full stops ("0.4.17").
bool isVersionText(const QString& text);

// -1, 0 or 1 as version a is older than, the same as or newer than b. Only the
// first three parts count; a missing part or one that is no number counts as 0.
int compareVersions(const QString& a, const QString& b);

// True when a is a valid URL without user information and without fragment
// that has b's scheme, host and port (no port counts as 443 for https, 80
// otherwise).
bool isSameOrigin(const QUrl& a, const QUrl& b);

// 64 hexadecimal digits of either case.
bool isSha256Text(const QString& text);

// The catalogue of a signed update manifest (the response body), or an empty
// object unless the body is small enough, its payload carries a valid
// signature by keyText (the P-256 point in standard base64), names the update
// purpose and lies within its validity window at now (seconds since the epoch;
// the current time without it).
QJsonObject verifySignedUpdate(const QByteArray& body, const QByteArray& keyText);
QJsonObject verifySignedUpdate(const QByteArray& body, const QByteArray& keyText, qint64 now);

// The first catalogue entry of the signed manifest whose "id" is appId, with
// "available" set to true, when its installer lies on the fallback endpoint's
// origin; otherwise an empty object.
QJsonObject findUpdateEntry(const QByteArray& body, const QByteArray& keyText, const QString& appId,
                            const QUrl& fallbackManifestUrl);

// Where an offered installer is downloaded from. Read through the fallback
// endpoint, the URL as given. Read through the primary endpoint, an installer
// on the fallback origin is fetched from the same place on the primary host
// (its port kept); any other URL gives none.
QUrl effectiveInstallerUrl(const QUrl& given, bool fromFallback, const QUrl& primaryManifestUrl,
                           const QUrl& fallbackManifestUrl);

// "VornhelmStudio-<version>-setup.exe"; version must already have passed
// isVersionText, so the name cannot leave the updates folder.
QString installerFileName(const QString& version);

// The installer's silent-install switches, with native separators in the paths.
QStringList installerArguments(const QString& applicationFolder, const QString& updatesFolder);

} // namespace Studio
