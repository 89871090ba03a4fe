/*
 * Decides whether a manifest can be believed and which installer it may lead to, without keeping
 * state or doing network access. findUpdateEntry verifies the signed body through
 * verifySignedUpdate and then picks one application's entry. effectiveInstallerUrl maps that
 * entry's URL to the endpoint that answered. Rejection is expressed by empty objects and invalid
 * URLs, which callers must test for.
 */
#include "app/updaterules.h"

#include "platform/signature.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace Studio {
namespace {

constexpr int kDefaultHttpsPort = 443;
constexpr int kDefaultHttpPort = 80;

int originPort(const QUrl& url)
{
    // The default applies only when the URL names no port, so an https URL with an explicit 443
    // equals one without.
    return url.port(url.scheme() == QLatin1String("https") ? kDefaultHttpsPort : kDefaultHttpPort);
}

// Strict base64: a text with characters outside the alphabet is no encoding.
bool decodeBase64(const QByteArray& text, QByteArray::Base64Options options, QByteArray* out)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text, options | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = result.decoded;
    return true;
}

} // namespace

bool isVersionText(const QString& text)
{
    // The whole text must match: "$" alone would also accept a trailing line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8}))")));
    return pattern.match(text).hasMatch();
}

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    // Parts are compared as numbers: for 0.4.10 and 0.4.9 the third part decides with 10 > 9 and
    // gives 1, where comparing text would give the opposite.
    for (int i = 0; i < 3; ++i) {
        const qint64 x = i < left.size() ? left.at(i).toLongLong() : 0;
        const qint64 y = i < right.size() ? right.at(i).toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isSameOrigin(const QUrl& a, const QUrl& b)
{
    // Only a is held to these rules; b is the reference it is compared with. An empty URL is
    // invalid and never matches.
    if (!a.isValid() || !a.userInfo().isEmpty() || a.hasFragment())
        return false;
    return a.scheme() == b.scheme() && a.host(QUrl::FullyDecoded) == b.host(QUrl::FullyDecoded)
           && originPort(a) == originPort(b);
}

bool isSha256Text(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9]{64}")));
    return pattern.match(text).hasMatch();
}

QJsonObject verifySignedUpdate(const QByteArray& body, const QByteArray& keyText)
{
    return verifySignedUpdate(body, keyText, QDateTime::currentSecsSinceEpoch());
}

QJsonObject verifySignedUpdate(const QByteArray& body, const QByteArray& keyText, qint64 now)
{
    if (body.size() > kManifestLimit)
        return {};
    // Broken JSON or a missing field becomes an empty text, which splits into one part and fails
    // the count below.
    const QJsonObject envelope = QJsonDocument::fromJson(body).object();
    const QList<QByteArray> parts = envelope.value(QLatin1String("signed_update")).toString().toLatin1().split('.');
    if (parts.size() != 2)
        return {};

    QByteArray payload;
    QByteArray signature;
    QByteArray key;
    if (!decodeBase64(parts.at(0), QByteArray::Base64UrlEncoding, &payload)
        || !decodeBase64(parts.at(1), QByteArray::Base64UrlEncoding, &signature)
        || !decodeBase64(keyText, QByteArray::Base64Encoding, &key))
        return {};
    // An uncompressed P-256 point is the byte 4 and two 32-byte coordinates, 65 in all; the
    // signature is two 32-byte numbers.
    if (key.size() != 65 || key.at(0) != 4 || signature.size() != 64)
        return {};
    // The signature covers the decoded payload bytes, and these are parsed only after it holds.
    if (!platform::verifyP256Signature(key, payload, signature))
        return {};

    const QJsonObject content = QJsonDocument::fromJson(payload).object();
    // A missing time reads as 0 and fails the window. With now at 1000000, issued may be at most
    // 1000300 and expires must be at least 1000001; an expires of 1600000 needs an issued of
    // 995200 or later.
    const qint64 issued = content.value(QLatin1String("issued_at")).toInteger(0);
    const qint64 expires = content.value(QLatin1String("expires_at")).toInteger(0);
    // The window is measured back from expires, which lies after now by then:
    // expires - issued would overflow for a far-past issued and let it pass.
    if (content.value(QLatin1String("purpose")).toString() != QLatin1String("vornhelm-updates/1")
        || now + kManifestIssuedAhead < issued || now >= expires || issued < expires - kManifestLifetime)
        return {};
    return content.value(QLatin1String("catalog")).toObject();
}

QJsonObject findUpdateEntry(const QByteArray& body, const QByteArray& keyText, const QString& appId,
                            const QUrl& fallbackManifestUrl)
{
    const QJsonObject catalog = verifySignedUpdate(body, keyText);
    if (catalog.isEmpty())
        return {};
    const QJsonArray apps = catalog.value(QLatin1String("apps")).toArray();
    for (const QJsonValue& app : apps) {
        QJsonObject entry = app.toObject();
        if (entry.value(QLatin1String("id")).toString() != appId)
            continue;
        // The first entry with the id decides. A wrong origin ends the search instead of moving on
        // to a later duplicate.
        if (!isSameOrigin(QUrl(entry.value(QLatin1String("installer_url")).toString()), fallbackManifestUrl))
            return {};
        // Replaces any value the catalogue itself carried; Updater reads this field when it
        // decides on an offer.
        entry.insert(QLatin1String("available"), true);
        return entry;
    }
    return {};
}

QUrl effectiveInstallerUrl(const QUrl& given, bool fromFallback, const QUrl& primaryManifestUrl,
                           const QUrl& fallbackManifestUrl)
{
    if (fromFallback)
        return given;
    if (!isSameOrigin(given, fallbackManifestUrl))
        return {};
    QUrl url = given;
    // Only the host changes. If the two endpoints use different ports, the result fails the origin
    // check in Updater::handleManifestReply.
    url.setHost(primaryManifestUrl.host(QUrl::FullyDecoded));
    return url;
}

QString installerFileName(const QString& version)
{
    // The ending matters: Updater's constructor deletes *.exe files in the updates folder at the
    // next start.
    return QStringLiteral("VornhelmStudio-%1-setup.exe").arg(version);
}

QStringList installerArguments(const QString& applicationFolder, const QString& updatesFolder)
{
    // Each switch is its own list item, so a folder with spaces needs no quoting here.
    return {
        QStringLiteral("/SILENT"),
        QStringLiteral("/SUPPRESSMSGBOXES"),
        QStringLiteral("/NORESTART"),
        QStringLiteral("/NOCLOSEAPPLICATIONS"),
        QStringLiteral("/DIR=") + QDir::toNativeSeparators(applicationFolder),
        QStringLiteral("/LOG=") + QDir::toNativeSeparators(updatesFolder + QStringLiteral("/install.log")),
        QStringLiteral("/AUTOSTART=1"),
    };
}

} // namespace Studio
