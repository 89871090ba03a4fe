/*
 * Provides what a test needs to play an update service on the local machine: signing keys, signed
 * manifests and an HTTPS server. A SigningKey signs the payload, signedManifest() wraps payload
 * and signature in JSON, and UpdateServer stores the result for a Python process to serve. The
 * tests and that process share one folder, in which put() and route() write below a directory
 * named after the address and requests() reads the log. start() has to succeed before url() or
 * service() is used, because it sets the port and the certificates.
 */
#include "updatefixture.h"

#include "common/testfiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtDebug>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace fixtures {
namespace {

const QString kPythonServer = QStringLiteral("/update_server.py");

// Makes a copy: the memory behind data still belongs to the BIO and goes away when the caller
// frees it.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

bool addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject, as it is self-signed. Its public key has
    // to be set before this is called, since the "hash" key identifier is computed from it.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext() stores a copy, so the extension made here is still ours to free, whether it
    // was added or not.
    X509_EXTENSION_free(extension);
    return added;
}

} // namespace

// Owns the OpenSSL key from the constructor of SigningKey to its destructor.
struct SigningKey::Key {
    EVP_PKEY* pkey = nullptr;
};

QByteArray base64Url(const QByteArray& bytes)
{
    // This alphabet has no dot, which leaves the dot free to part payload and signature in
    // signedManifest(). Without padding a 64-byte signature takes 86 characters.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

SigningKey::SigningKey()
    : key(std::make_unique<Key>())
{
    key->pkey = EVP_EC_gen("P-256");
    if (!key->pkey)
        qFatal("cannot make a P-256 key");
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(key->pkey);
}

QByteArray SigningKey::publicPoint() const
{
    // An uncompressed P-256 point is one marker byte and two coordinates of 32 bytes, 65 in all.
    unsigned char point[65];
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key->pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof(point), &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char*>(point), int(length));
}

QByteArray SigningKey::sign(const QByteArray& message) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray der;
    // The first EVP_DigestSign() has no output buffer and only reports the largest possible
    // length; the second one signs.
    if (EVP_DigestSignInit_ex(context, nullptr, "SHA256", nullptr, nullptr, key->pkey, nullptr) == 1
        && EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()))
               == 1) {
        der.resize(qsizetype(length));
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(der.data()), &length,
                           reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
            != 1)
            der.clear();
        // The DER form varies in length with its two numbers, so the buffer is cut to what was
        // really written.
        der.resize(qsizetype(length));
    }
    EVP_MD_CTX_free(context);

    // A pointer of its own, because d2i_ECDSA_SIG() moves it past what it has read.
    const auto* input = reinterpret_cast<const unsigned char*>(der.constData());
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &input, long(der.size()));
    if (!signature)
        qFatal("cannot sign");
    QByteArray raw(64, '\0');
    // Turns the DER signature into the fixed form of r followed by s. Padding matters: an r of
    // only 31 significant bytes gets a leading zero, so that s still begins at byte 32.
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
    ECDSA_SIG_free(signature);
    return raw;
}

QByteArray SigningKey::privateKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    // Written without a cipher, so that the server process can load the key without a passphrase.
    PEM_write_bio_PrivateKey(bio, key->pkey, nullptr, nullptr, 0, nullptr, nullptr);
    const QByteArray pem = bioBytes(bio);
    BIO_free(bio);
    return pem;
}

QByteArray SigningKey::selfSignedCertificatePem() const
{
    X509* certificate = X509_new();
    // The field counts from zero, so 2 stands for version 3, the one that allows extensions.
    X509_set_version(certificate, 2);
    // The mask keeps the serial within 31 bits, so it is not negative and fits a long of 32 bits.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Valid from an hour ago until two days ahead, which leaves room for small clock differences
    // and long runs.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 2 * 86400);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("studio-test-updates"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key->pkey);
    QByteArray pem;
    // The alternative names cover both loopback addresses, so one certificate does for either
    // host. Signing comes last because the signature covers the extensions. If a step fails the
    // result is empty, which start() checks for.
    if (addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE")
        && addExtension(certificate, NID_subject_key_identifier, "hash")
        && addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,IP:127.0.0.2")
        && X509_sign(certificate, key->pkey, EVP_sha256()) > 0) {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, certificate);
        pem = bioBytes(bio);
        BIO_free(bio);
    }
    X509_free(certificate);
    return pem;
}

QByteArray signedManifest(const SigningKey& key, const QByteArray& payload)
{
    // The signature is made over the raw payload bytes, not over their Base64 text.
    const QByteArray text = base64Url(payload) + '.' + base64Url(key.sign(payload));
    return QJsonDocument(QJsonObject{{"signed_update", QString::fromLatin1(text)}}).toJson(QJsonDocument::Compact);
}

QByteArray signedManifest(const SigningKey& key, const QJsonObject& payload)
{
    // Serialised once, so the bytes that are signed are also the bytes that are sent.
    return signedManifest(key, QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

QJsonObject manifestPayload(const QJsonArray& apps, qint64 now)
{
    // The time is a parameter, so that a test can also build a payload that has expired or is not
    // yet valid; it runs for 86400 s, one day.
    return QJsonObject{{"purpose", "vornhelm-updates/1"},
                       {"issued_at", now},
                       {"expires_at", now + 86400},
                       {"catalog", QJsonObject{{"apps", apps}}}};
}

QJsonObject manifestPayload(const QJsonArray& apps)
{
    return manifestPayload(apps, QDateTime::currentSecsSinceEpoch());
}

QJsonObject studioEntry(const QString& latest, const QUrl& installer, const QByteArray& sha256, const QString& notes)
{
    return QJsonObject{{"id", "studio"},
                       {"latest", latest},
                       {"installer_url", installer.toString()},
                       {"installer_sha256", QString::fromLatin1(sha256)},
                       {"release_notes", notes}};
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

UpdateServer::UpdateServer() = default;

UpdateServer::~UpdateServer()
{
    // The server does not end by itself when the tests do, so it is killed and waited for while
    // the process object still exists.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool UpdateServer::start()
{
    tlsKey = std::make_unique<SigningKey>();
    const QString certificate = folder.filePath("server-certificate.pem");
    const QString privateKey = folder.filePath("server-key.pem");
    const QByteArray certificatePem = tlsKey->selfSignedCertificatePem();
    QFile certificateFile(certificate);
    QFile keyFile(privateKey);
    if (certificatePem.isEmpty() || !certificateFile.open(QIODevice::WriteOnly) || !keyFile.open(QIODevice::WriteOnly)) {
        qWarning("cannot write the server's certificate");
        return false;
    }
    certificateFile.write(certificatePem);
    keyFile.write(tlsKey->privateKeyPem());
    // Both files are closed before the process starts, so that it reads them complete and not
    // partly buffered.
    certificateFile.close();
    keyFile.close();
    certificates = QSslCertificate::fromData(certificatePem, QSsl::Pem);

    const QString script = qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + QStringLiteral("/app") + kPythonServer;
    // Errors of the script go to the test's own output, while its standard output stays readable
    // here for the port.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"), {script, folder.path(), certificate, privateKey});
    if (!process.waitForStarted(10000)) {
        qWarning("the update server does not start");
        return false;
    }
    QByteArray line;
    // The port comes as the first line and may arrive in pieces, so reading goes on until the line
    // break. The loop also ends when nothing comes for 10 s.
    while (!line.contains('\n') && process.waitForReadyRead(10000))
        line += process.readAll();
    // Text that is not a number gives 0, which counts as a failed start: "45123" with its line
    // break becomes 45123, an error message 0.
    serverPort = quint16(line.trimmed().toUInt());
    if (serverPort == 0)
        qWarning("the update server gave no port: %s", line.constData());
    return serverPort != 0;
}

QUrl UpdateServer::url(const QString& address, const QString& path) const
{
    // The path follows the port directly, so it has to begin with a slash.
    return QUrl(QStringLiteral("https://%1:%2%3").arg(address).arg(serverPort).arg(path));
}

void UpdateServer::put(const QString& address, const QString& path, const QByteArray& bytes) const
{
    const QString file = folder.path() + u'/' + address + path;
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file));
}

void UpdateServer::route(const QString& address, const QString& path, const QJsonObject& route) const
{
    // The route lies beside the file it concerns, with .route added to the name, so either can be
    // written first.
    put(address, path + QStringLiteral(".route"), QJsonDocument(route).toJson());
}

void UpdateServer::clear() const
{
    // Only the address folders and the log go. The certificate and key lie beside them and stay,
    // and the process keeps its port.
    for (const QString& address : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")})
        QDir(folder.path() + u'/' + address).removeRecursively();
    QFile::remove(folder.filePath("requests.log"));
}

QList<QJsonObject> UpdateServer::requests() const
{
    return jsonLines(folder.filePath("requests.log"));
}

Studio::UpdateService UpdateServer::service(const SigningKey& key) const
{
    Studio::UpdateService service;
    // The two manifests differ only in the address. The certificates let a client accept the
    // self-signed server, and the key passed in has to be the one that signs the manifests.
    service.primaryManifest = url(QStringLiteral("127.0.0.1"), QStringLiteral("/updates/suite.json"));
    service.fallbackManifest = url(QStringLiteral("127.0.0.2"), QStringLiteral("/updates/suite.json"));
    service.publicKey = key.publicKeyText();
    service.trustedCertificates = certificates;
    return service;
}

} // namespace fixtures
