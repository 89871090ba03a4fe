#pragma once

// A throwaway update service for the updater's tests: a P-256 key that signs
// manifests, a self-signed certificate for 127.0.0.1 and 127.0.0.2, and the
// local HTTPS server (update_server.py) that serves both addresses at one port.

#include "app/updater.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace fixtures {

QByteArray base64Url(const QByteArray& bytes);

// A P-256 key pair made for one test run; its private half lives only here.
class SigningKey
{
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The 65-byte uncompressed public point.
    QByteArray publicPoint() const;
    // The public point in standard base64, as the updater takes its key.
    QByteArray publicKeyText() const { return publicPoint().toBase64(); }
    // r followed by s, 32 bytes each, over SHA-256 of message.
    QByteArray sign(const QByteArray& message) const;
    // The private key and a self-signed certificate (PEM) naming both addresses.
    QByteArray privateKeyPem() const;
    QByteArray selfSignedCertificatePem() const;

private:
    struct Key;
    std::unique_ptr<Key> key;
};

// The body the service answers: {"signed_update": payload.signature}.
QByteArray signedManifest(const SigningKey& key, const QByteArray& payload);
QByteArray signedManifest(const SigningKey& key, const QJsonObject& payload);

// A payload issued now and valid for a day, listing apps.
QJsonObject manifestPayload(const QJsonArray& apps, qint64 now);
QJsonObject manifestPayload(const QJsonArray& apps);

// A catalogue entry for this program.
QJsonObject studioEntry(const QString& latest, const QUrl& installer, const QByteArray& sha256,
                        const QString& notes = QString());

QByteArray sha256Hex(const QByteArray& bytes);

// The local HTTPS service. Files live under root()/<address>/<path>; a route
// makes one path of one address answer otherwise (see update_server.py):
// {"status": code}, {"stall": true}, {"oversized": bytes}, {"slow": true},
// {"ignoreRange": true}, {"contentRange": text} or {"extra": bytes}. A
// "Range" request is answered with 206 unless a route says otherwise.
// Every request is logged.
class UpdateServer
{
public:
    UpdateServer();
    ~UpdateServer();

    // Starts the server; false (with a warning) when it does not come up.
    bool start();

    quint16 port() const { return serverPort; }
    QString root() const { return folder.path(); }
    QUrl url(const QString& address, const QString& path) const;
    // Writes a file served at path by address.
    void put(const QString& address, const QString& path, const QByteArray& bytes) const;
    void route(const QString& address, const QString& path, const QJsonObject& route) const;
    void clear() const;
    // The requests so far: host, path, the version header and the range header.
    QList<QJsonObject> requests() const;

    // The server's own certificate, for a client that is to trust it.
    const QList<QSslCertificate>& trustedCertificates() const { return certificates; }

    // A service whose endpoints are /updates/suite.json on 127.0.0.1 (primary)
    // and 127.0.0.2 (fallback), trusting this server and verified by key.
    Studio::UpdateService service(const SigningKey& key) const;

private:
    QTemporaryDir folder;
    QProcess process;
    quint16 serverPort = 0;
    QList<QSslCertificate> certificates;
    std::unique_ptr<SigningKey> tlsKey;
};

} // namespace fixtures
