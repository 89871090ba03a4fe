#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;

namespace Studio {

// The update service the updater talks to. The editor uses builtIn(), the
// values compiled into this build; tests pass their own local service.
struct UpdateService {
    QUrl primaryManifest;
    QUrl fallbackManifest;
    // The service's P-256 public key: the uncompressed point in standard base64.
    QByteArray publicKey;
    // Certificates trusted beyond the system's (a test server's own).
    QList<QSslCertificate> trustedCertificates;
    // More bytes than this abort an installer download.
    qint64 downloadLimit = 5368709120;
    // A transfer that moves no bytes for this long fails.
    int manifestTimeoutMs = 20000;
    int downloadTimeoutMs = 60000;

    static UpdateService builtIn();
};

// Finds out whether a newer editor exists (a signed manifest over HTTPS, the
// primary endpoint first and the fallback one when that fails), offers it,
// downloads its installer while hashing it, and starts the verified installer.
// Everything runs on the GUI thread.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)
    Q_PROPERTY(QString latest READ latest NOTIFY changed)
    Q_PROPERTY(QString current READ current CONSTANT)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString updatedFrom READ updatedFrom CONSTANT)
public:
    // Talks to the update service compiled into this build.
    explicit Updater(QObject* parent = nullptr);
    // Talks to the given service; only tests use another than builtIn().
    explicit Updater(const UpdateService& service, QObject* parent = nullptr);
    ~Updater() override;

    // Checks 4000 ms from now and then every 15 minutes.
    Q_INVOKABLE void start();
    // Asks the service for an offer; manual when the user asked. Does nothing
    // while a check runs or an update is downloading, ready or installing.
    Q_INVOKABLE void check(bool manual);
    Q_INVOKABLE void check();
    // Downloads the offered installer into the updates folder and verifies it.
    Q_INVOKABLE void download();
    Q_INVOKABLE void cancel();
    // Closes the notice of the current offer until a manual check or a newer offer.
    Q_INVOKABLE void dismiss();
    // Starts the verified installer and asks the editor to quit; false when
    // nothing is ready or the installer cannot be started.
    Q_INVOKABLE bool install();

    QString state() const { return stateText; }
    bool available() const { return !latestVersion.isEmpty(); }
    bool dismissed() const { return !latestVersion.isEmpty() && latestVersion == dismissedVersion; }
    QString latest() const { return latestVersion; }
    QString current() const;
    QString notes() const { return releaseNotes; }
    double progress() const { return downloadProgress; }
    QString message() const { return messageText; }
    QString updatedFrom() const { return previousVersion; }

    // The application's writable local data folder followed by "/updates".
    static QString updatesFolder();
    // A manifest request runs.
    bool checking() const { return requestInFlight; }
    // Where the offered installer is saved; empty before the first download.
    QString installerPath() const { return installerFile; }

Q_SIGNALS:
    void changed();
    // A verified installer waits at installerPath().
    void readyToInstall();
    // The installer runs and the editor should end.
    void quitRequested();

private:
    void requestManifest(bool manual, bool fromFallback);
    void handleManifestReply(QNetworkReply* reply, bool manual, bool fromFallback);
    void applyOffer(const QJsonObject& entry, const QUrl& installerUrl, bool manual, bool fromFallback);
    void readDownload();
    void handleDownloadFinished();
    void failDownload(const QString& code, const QString& message);
    QNetworkRequest makeRequest(const QUrl& url, int timeoutMs) const;
    void setState(const QString& state, const QString& message);

    UpdateService service;
    QNetworkAccessManager network;
    QTimer checkTimer;

    bool requestInFlight = false;
    bool pendingFallbackDownload = false;
    QString pendingLatest;
    QString pendingSha256;

    QPointer<QNetworkReply> downloadReply;
    bool cancelRequested = false;
    QFile partialFile;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    qint64 bytesReceived = 0;

    QString stateText = QStringLiteral("idle");
    QString latestVersion;
    QString releaseNotes;
    QString installerUrl;
    QString installerSha256;
    QString messageText;
    QString dismissedVersion;
    QString installerFile;
    QString previousVersion;
    double downloadProgress = 0;
};

} // namespace Studio
