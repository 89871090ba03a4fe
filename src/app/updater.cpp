/*
 * Runs an update from the first check to the launch of the installer as a state machine on
 * stateText, driven by timers, network replies and calls from the interface. A check asks the
 * primary endpoint and then, on failure, the fallback one; a usable entry becomes an offer in
 * applyOffer. download() streams that offer into a partial file while hashing it, and
 * handleDownloadFinished either renames the file and enters the ready state or asks the fallback
 * endpoint for the same installer. install() hashes the file again before launching it. Settings
 * keep the last run version and the dismissed version between runs.
 */
#include "app/updater.h"

#include "app/errorreport.h"
#include "app/updaterules.h"
#include "app/updateservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace Studio {
namespace {

constexpr int kCheckIntervalMs = 900000;
constexpr int kFirstCheckMs = 4000;
// Files are hashed in pieces of 1 MiB, so a large installer is never held in memory whole.
constexpr qint64 kHashChunk = 1 << 20;

const QString kAppId = QStringLiteral("studio");
const QString kLastRunKey = QStringLiteral("update/lastRunVersion");
const QString kDismissedKey = QStringLiteral("update/dismissed");
const QString kStage = QStringLiteral("studio_update");

// The class initialises stateText with this same text as a literal. The two must stay equal, or
// the comparisons with kIdle miss the initial state.
const QString kIdle = QStringLiteral("idle");
const QString kAvailable = QStringLiteral("available");
const QString kDownloading = QStringLiteral("downloading");
const QString kReady = QStringLiteral("ready");
const QString kInstalling = QStringLiteral("installing");
const QString kError = QStringLiteral("error");

const QString kMismatchMessage =
    QStringLiteral("ダウンロードしたファイルが破損しています（SHA256が一致しません）。インストールを中止しました");

int httpStatus(const QNetworkReply* reply)
{
    // Without an HTTP answer the attribute is missing and this gives 0, which
    // handleDownloadFinished uses to tell a connection failure from an HTTP one.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The SHA-256 of a file in lower-case hexadecimal; empty when it cannot be read.
QString fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kHashChunk);
        // An empty read before the end of the file is a read error. The empty result can never
        // equal a 64-digit hash, so install() refuses the file.
        if (chunk.isEmpty())
            return {};
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

UpdateService UpdateService::builtIn()
{
    UpdateService service;
    service.primaryManifest = QUrl(QStringLiteral(STUDIO_UPDATE_PRIMARY_URL));
    service.fallbackManifest = QUrl(QStringLiteral(STUDIO_UPDATE_FALLBACK_URL));
    service.publicKey = QByteArrayLiteral(STUDIO_UPDATE_PUBLIC_KEY);
    return service;
}

Updater::Updater(QObject* parent)
    : Updater(UpdateService::builtIn(), parent)
{
}

Updater::Updater(const UpdateService& updateService, QObject* parent)
    : QObject(parent)
    , service(updateService)
{
    // Only the interval is set here. Nothing is requested until start() runs, so constructing an
    // updater causes no network traffic.
    checkTimer.setInterval(kCheckIntervalMs);
    connect(&checkTimer, &QTimer::timeout, this, [this] { check(false); });

    QSettings settings;
    // On a first run the key is missing, and the empty text fails isVersionText. If 0.4.9 ran last
    // and this is 0.4.10, previousVersion becomes 0.4.9; after a downgrade it stays empty. The key
    // is overwritten right after, so only the first run of a new version reports the update.
    const QString lastRun = settings.value(kLastRunKey).toString();
    if (isVersionText(lastRun) && compareVersions(lastRun, current()) < 0)
        previousVersion = lastRun;
    settings.setValue(kLastRunKey, current());
    dismissedVersion = settings.value(kDismissedKey).toString();

    // Installers and partial downloads of earlier runs never outlive a restart.
    QDirIterator leftovers(updatesFolder(), {QStringLiteral("*.exe"), QStringLiteral("*.part")},
                           QDir::Files | QDir::Hidden | QDir::System);
    // An updates folder that does not exist yet simply yields no entries.
    while (leftovers.hasNext())
        QFile::remove(leftovers.next());
}

Updater::~Updater()
{
    // Replies that end with the network manager must not reach a half-destroyed
    // updater; a partial file stays until the next start deletes it.
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>())
        reply->disconnect(this);
}

void Updater::start()
{
    checkTimer.start();
    QTimer::singleShot(kFirstCheckMs, this, [this] { check(false); });
}

void Updater::check(bool manual)
{
    // The idle, available and error states let a check through, so a waiting offer can still be
    // replaced by a newer one.
    if (requestInFlight || stateText == kDownloading || stateText == kReady || stateText == kInstalling)
        return;
    requestManifest(manual, false);
}

void Updater::check()
{
    check(false);
}

QString Updater::current() const
{
    return QCoreApplication::applicationVersion();
}

QString Updater::updatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/updates");
}

QNetworkRequest Updater::makeRequest(const QUrl& url, int timeoutMs) const
{
    QNetworkRequest request(url);
    // A redirect is not followed: its answer is not 200 and counts as a failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    if (!service.trustedCertificates.isEmpty()) {
        // The extra certificates go into a copy of the default configuration, so other connections
        // of the process are unaffected.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(service.trustedCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

// State and message change together under one signal; an empty message therefore clears the
// previous one.
void Updater::setState(const QString& state, const QString& message)
{
    stateText = state;
    messageText = message;
    Q_EMIT changed();
}

void Updater::requestManifest(bool manual, bool fromFallback)
{
    // Raised here and lowered at the top of handleManifestReply, which lets that handler start the
    // fallback request directly. This method does not test the flag itself; check() does.
    requestInFlight = true;
    QNetworkRequest manifest =
        makeRequest(fromFallback ? service.fallbackManifest : service.primaryManifest, service.manifestTimeoutMs);
    manifest.setRawHeader("X-Vornhelm-Studio-Version", current().toUtf8());
    // The re-check after a failed download keeps saying that it asks the fallback.
    if (manual && !pendingFallbackDownload) {
        messageText = QStringLiteral("更新を確認しています…");
        Q_EMIT changed();
    }

    QNetworkReply* reply = network.get(manifest);
    // A body past the limit is no manifest: it is never held whole. (Progress
    // reports come at most every 100 ms, data notices with every piece.)
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        // Nothing is read until the reply finishes, so bytesAvailable() is the whole body so far.
        // abort() also ends in finished(), and handleManifestReply then treats it like any other
        // failed request.
        if (reply->bytesAvailable() > kManifestLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, manual, fromFallback] { handleManifestReply(reply, manual, fromFallback); });
}

void Updater::handleManifestReply(QNetworkReply* reply, bool manual, bool fromFallback)
{
    requestInFlight = false;
    reply->deleteLater();

    // An aborted reply is closed and gives an empty body. Reading one byte past the limit lets
    // verifySignedUpdate recognise an oversized body that arrived in one go: 524289 bytes are
    // rejected, whereas a cut at 524288 would hide the excess.
    const QByteArray body = reply->isOpen() ? reply->read(kManifestLimit + 1) : QByteArray();
    const QJsonObject entry = findUpdateEntry(body, service.publicKey, kAppId, service.fallbackManifest);

    // Ends a check without touching the state or the stored offer, so a failed check does not
    // withdraw an offer already shown. Timed checks fail silently.
    const auto giveUp = [&](const QString& failure) {
        pendingFallbackDownload = false;
        if (manual) {
            messageText = failure;
            Q_EMIT changed();
        }
    };

    // A network error, a status other than 200 and an entry that did not verify are treated alike.
    // The primary's failure leads to one fallback request and the fallback's failure ends the
    // check, so a check makes at most two requests.
    if (reply->error() != QNetworkReply::NoError || httpStatus(reply) != 200 || entry.isEmpty()) {
        if (!fromFallback)
            requestManifest(manual, true);
        else
            giveUp(QStringLiteral("現在の更新先と予備の更新先から、有効な更新情報を取得できませんでした"));
        return;
    }

    const QString latest = entry.value(QLatin1String("latest")).toString();
    if (!isVersionText(latest)) {
        if (!fromFallback)
            requestManifest(manual, true);
        else
            giveUp(QStringLiteral("予備の更新情報の形式が不正です"));
        return;
    }

    const QUrl effective = effectiveInstallerUrl(QUrl(entry.value(QLatin1String("installer_url")).toString()),
                                                 fromFallback, service.primaryManifest, service.fallbackManifest);
    // The installer must lie on the origin of the endpoint that answered. The empty URL
    // effectiveInstallerUrl returns for a foreign origin is invalid and fails here too.
    const bool sameOrigin = isSameOrigin(effective, fromFallback ? service.fallbackManifest : service.primaryManifest);
    const QString sha256 = entry.value(QLatin1String("installer_sha256")).toString();
    // The version must be strictly newer, so a validly signed manifest that names the current or
    // an older version is not an offer.
    const bool offer = entry.value(QLatin1String("available")).toBool() && compareVersions(latest, current()) > 0
                       && sameOrigin && isSha256Text(sha256);
    if (!offer) {
        pendingFallbackDownload = false;
        // Clearing the version is what makes available() false and withdraws an earlier offer.
        latestVersion.clear();
        releaseNotes.clear();
        setState(kIdle, manual ? QStringLiteral("最新バージョン（v%1）を使用しています").arg(current()) : QString());
        return;
    }
    applyOffer(entry, effective, manual, fromFallback);
}

void Updater::applyOffer(const QJsonObject& entry, const QUrl& url, bool manual, bool fromFallback)
{
    const QString latest = entry.value(QLatin1String("latest")).toString();
    // Compared before latestVersion is overwritten on the next line; afterwards the two would
    // always be equal.
    const bool newVersion = latest != latestVersion;
    latestVersion = latest;
    releaseNotes = entry.value(QLatin1String("release_notes")).toString().left(kReleaseNotesLimit);
    installerUrl = url.toString();
    // Lower case matches what toHex() produces, as the later hash checks compare plain text.
    installerSha256 = entry.value(QLatin1String("installer_sha256")).toString().toLower();

    // Asking by hand brings a dismissed offer back.
    if (manual && dismissedVersion == latest) {
        dismissedVersion.clear();
        QSettings().remove(kDismissedKey);
    }

    const QString offered = QStringLiteral("新しいバージョン v%1 があります").arg(latest);
    // A timed check that finds the same version again leaves an available offer and its message
    // alone, but brings an offer back from the error state.
    if (newVersion || stateText == kIdle || stateText == kError) {
        stateText = kAvailable;
        messageText = manual ? offered : QString();
    } else if (manual) {
        // The same offer again still answers the user's question.
        messageText = offered;
    }
    Q_EMIT changed();

    if (fromFallback && pendingFallbackDownload) {
        pendingFallbackDownload = false;
        // The download resumes by itself only for the very installer the user chose: both version
        // and hash must equal those saved when the primary's transfer failed.
        if (latestVersion == pendingLatest && installerSha256 == pendingSha256)
            download();
        else
            setState(kError, QStringLiteral("予備の更新先に同じ更新ファイルがありません。更新を再確認してください"));
    }
}

void Updater::dismiss()
{
    // The offer outlives a failed download, so closing the error returns to it. Other states are
    // kept.
    if (stateText == kError)
        stateText = kAvailable;
    messageText.clear();
    // The version is stored rather than a flag: after 0.5.0 is dismissed, an offer of 0.5.1 no
    // longer matches and shows again.
    dismissedVersion = latestVersion;
    QSettings().setValue(kDismissedKey, dismissedVersion);
    Q_EMIT changed();
}

void Updater::download()
{
    if (latestVersion.isEmpty() || stateText == kDownloading || stateText == kInstalling)
        return;

    const QString folder = updatesFolder();
    QDir().mkpath(folder);
    // The version passed the version pattern before it was stored, so the name stays in the folder.
    installerFile = folder + u'/' + installerFileName(latestVersion);
    partialFile.setFileName(installerFile + QStringLiteral(".part"));
    // A download always starts at byte 0.
    if (!partialFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setState(kError, QStringLiteral("ダウンロード先に書き込めません"));
        return;
    }

    // An earlier attempt may have left values behind. The hash must cover exactly the bytes of
    // this transfer, so it restarts together with the truncated file.
    hash.reset();
    bytesReceived = 0;
    downloadProgress = 0;
    cancelRequested = false;
    setState(kDownloading, QStringLiteral("ダウンロードしています…"));

    QNetworkReply* reply = network.get(makeRequest(QUrl(installerUrl), service.downloadTimeoutMs));
    downloadReply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &Updater::readDownload);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The total is -1 when the server gives no size. Progress then keeps its value, and the
        // division never sees zero.
        if (total <= 0)
            return;
        downloadProgress = double(received) / double(total);
        Q_EMIT changed();
    });
    connect(reply, &QNetworkReply::finished, this, &Updater::handleDownloadFinished);
}

// Moves the bytes that have arrived into the hash and the partial file. It runs on every readyRead
// and once more from handleDownloadFinished for the rest.
void Updater::readDownload()
{
    if (!downloadReply)
        return;
    const QByteArray chunk = downloadReply->readAll();
    bytesReceived += chunk.size();
    // The piece that crosses the limit is counted but neither hashed nor written. The count stays
    // above the limit, which is how handleDownloadFinished recognises the cause after the abort.
    if (bytesReceived > service.downloadLimit) {
        downloadReply->abort();
        return;
    }
    hash.addData(chunk);
    partialFile.write(chunk);
}

void Updater::cancel()
{
    if (!downloadReply || stateText != kDownloading)
        return;
    // Only the user's cancel counts as cancelled: a transfer timeout ends a reply
    // with the same network error.
    cancelRequested = true;
    // Only ends the transfer; handleDownloadFinished removes the partial file and restores the
    // available state.
    downloadReply->abort();
}

void Updater::handleDownloadFinished()
{
    QNetworkReply* reply = downloadReply;
    if (!reply)
        return;
    // Collects bytes that no readyRead has delivered yet. A reply closed by abort(), or one
    // already over the limit, has nothing more to give.
    if (bytesReceived <= service.downloadLimit && reply->isOpen())
        readDownload();
    downloadReply = nullptr;
    // Deletion is deferred, so the status and the error text can still be read from the reply
    // below.
    reply->deleteLater();
    // Closing flushes buffered bytes before the file is renamed.
    partialFile.close();

    const int status = httpStatus(reply);
    const QNetworkReply::NetworkError error = reply->error();
    // Taken after the last read, so that a final piece that crosses the limit counts as well.
    const bool tooLarge = bytesReceived > service.downloadLimit;

    // Tested first because an abort leaves a network error, which would otherwise pass for a
    // server failure and start the fallback.
    if (cancelRequested) {
        cancelRequested = false;
        partialFile.remove();
        setState(kAvailable, QStringLiteral("ダウンロードを中止しました"));
        return;
    }

    const bool failed = error != QNetworkReply::NoError || status != 200 || tooLarge;
    // Chooses between trying the fallback and giving up. A 503 or 404 from the primary origin goes
    // on to the fallback; an unfollowed 302 counts as failed but not as a server failure, so it
    // ends here. An oversized installer is not tried again, and one already fetched from the
    // fallback origin has nowhere further to go, which stops a loop.
    const bool serverFailure = error != QNetworkReply::NoError || status >= 500 || status == 404 || status == 410;
    if (serverFailure && !tooLarge && !isSameOrigin(QUrl(installerUrl), service.fallbackManifest)) {
        // The primary origin failed: the fallback endpoint decides whether the same
        // installer can come from its origin. Not recorded, since it goes on.
        partialFile.remove();
        pendingLatest = latestVersion;
        pendingSha256 = installerSha256;
        pendingFallbackDownload = true;
        setState(kError, QStringLiteral("予備の更新先を確認しています…"));
        // Passed as manual so that a failure of this request reaches the user.
        requestManifest(true, true);
        return;
    }
    if (failed) {
        ErrorReport::report(kStage, status != 0 ? QStringLiteral("http") : QStringLiteral("connection"),
                            tooLarge ? QStringLiteral("download_too_large") : QStringLiteral("download"),
                            reply->errorString(), status);
        partialFile.remove();
        setState(kError, QStringLiteral("ダウンロードに失敗しました。時間をおいて再度お試しください"));
        return;
    }

    if (QString::fromLatin1(hash.result().toHex()) != installerSha256) {
        partialFile.remove();
        failDownload(QStringLiteral("sha256_mismatch"), kMismatchMessage);
        return;
    }
    // QFile::rename does not overwrite, so an installer of the same name has to go first.
    QFile::remove(installerFile);
    if (!partialFile.rename(installerFile)) {
        // The partial file stays until the next start.
        failDownload(QStringLiteral("save_installer"), QStringLiteral("ダウンロードしたファイルを保存できません"));
        return;
    }
    // The installer runs as a program of its own here, which needs the owner's execute bit.
    QFile::setPermissions(installerFile, QFile::permissions(installerFile) | QFileDevice::ExeOwner);
    // Without a known total no progress was reported, so the end value is set here.
    downloadProgress = 1.0;
    setState(kReady, QStringLiteral("インストールの準備ができました"));
    Q_EMIT readyToInstall();
}

void Updater::failDownload(const QString& code, const QString& message)
{
    ErrorReport::report(kStage, QStringLiteral("operation"), code, QString(), 0);
    setState(kError, message);
}

bool Updater::install()
{
    // The file may have been deleted since the download; the state then stays as it is.
    if (stateText != kReady || !QFileInfo(installerFile).isFile())
        return false;

    // A ready installer may have waited long in a folder the user can write to.
    if (fileSha256(installerFile) != installerSha256) {
        QFile::remove(installerFile);
        failDownload(QStringLiteral("sha256_mismatch"), kMismatchMessage);
        return false;
    }

    const QString folder = updatesFolder();
    const QStringList arguments = installerArguments(QCoreApplication::applicationDirPath(), folder);
    // A detached process keeps running after the editor quits, which the installation relies on.
    if (!QProcess::startDetached(installerFile, arguments, folder)) {
        ErrorReport::report(kStage, QStringLiteral("runtime"), QStringLiteral("start_installer"), QString(), 0);
        setState(kError, QStringLiteral("インストーラーを起動できませんでした"));
        return false;
    }
    // Entered before the quit request, so check() and download() already refuse while the editor
    // closes.
    setState(kInstalling, QStringLiteral("インストールを開始するため、Studioを終了します…"));
    Q_EMIT quitRequested();
    return true;
}

} // namespace Studio
