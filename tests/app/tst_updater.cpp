// The updater against a local HTTPS update service with the real network
// stack: the check, the offer, the download and the install.
#include "app/editor.h"
#include "app/errorreport.h"
#include "app/logfile.h"
#include "app/updater.h"
#include "common/testfiles.h"
#include "app/updatefixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Studio;

namespace {

// Two loopback addresses play the two update origins. They share one server and one port, and the
// host in the request log tells which of them was asked.
const QString kPrimary = QStringLiteral("127.0.0.1");
const QString kFallback = QStringLiteral("127.0.0.2");
// One path for both origins, so the requests of a check differ by host alone.
const QString kManifest = QStringLiteral("/updates/suite.json");
const QString kInstaller = QStringLiteral("/installers/studio-setup.exe");
const QString kRunning = QStringLiteral("0.4.17");

// The exact texts that the updater shows. The tests compare them literally, so a change of wording
// there has to be repeated here.
const QString kChecking = QStringLiteral("更新を確認しています…");
// For a check in which neither origin gave usable update information; kMalformed below is for a
// fallback offer whose version is badly written.
const QString kNoService = QStringLiteral("現在の更新先と予備の更新先から、有効な更新情報を取得できませんでした");
const QString kMalformed = QStringLiteral("予備の更新情報の形式が不正です");
const QString kAskingFallback = QStringLiteral("予備の更新先を確認しています…");
const QString kNotOnFallback = QStringLiteral("予備の更新先に同じ更新ファイルがありません。更新を再確認してください");
const QString kDownloadFailed = QStringLiteral("ダウンロードに失敗しました。時間をおいて再度お試しください");
const QString kMismatch =
    QStringLiteral("ダウンロードしたファイルが破損しています（SHA256が一致しません）。インストールを中止しました");
const QString kReady = QStringLiteral("インストールの準備ができました");
const QString kCancelled = QStringLiteral("ダウンロードを中止しました");

QString offered(const QString& version)
{
    return QStringLiteral("新しいバージョン v%1 があります").arg(version);
}

// Reads the whole log. init() removes the folder, so the records come from the running test alone
// and can be counted.
QList<QJsonObject> diagnostics()
{
    return fixtures::jsonLines(logsFolder() + "/diagnostics.jsonl");
}

// Where a finished download lies. The unfinished one has the same name with ".part" behind it.
QString installerPath(const QString& version)
{
    return Updater::updatesFolder() + "/VornhelmStudio-" + version + "-setup.exe";
}

// The stand-in installer: a script with an interpreter line that writes its
// arguments and working folder to the file in STUDIO_TEST_INSTALLER_RECORD.
QByteArray standInInstaller()
{
    return fixtures::readAll(qEnvironmentVariable("STUDIO_TEST_SOURCE_DIR") + "/app/installer_standin.py");
}

} // namespace

// Each test sets up the server, then drives a real Updater and compares its state, its message and
// the requests that arrived. Settings, folders and server contents are shared by all the tests, so
// they depend on init() emptying them.
class UpdaterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void checksAfterStart();
    void offersNewerVersions_data();
    void offersNewerVersions();
    void asksTheFallbackWhenThePrimaryFails_data();
    void asksTheFallbackWhenThePrimaryFails();
    void failsSilentlyUnlessManual_data();
    void failsSilentlyUnlessManual();
    void reportsMalformedFallbackVersion_data();
    void reportsMalformedFallbackVersion();
    void neverOffersInstallersOffTheService_data();
    void neverOffersInstallersOffTheService();
    void bringsDismissedOffersBackOnManualCheck();
    void ignoresChecksDuringACheck();
    void answersManualCheckOfHeldOffer();
    void remembersThePreviousVersion_data();
    void remembersThePreviousVersion();
    void deletesLeftoversAtConstruction();

    void downloadsUpToTheLimit_data();
    void downloadsUpToTheLimit();
    void matchesUpperCaseDigest();
    void refusesWrongDigest();
    void retriesFromTheFallbackOrigin_data();
    void retriesFromTheFallbackOrigin();
    void recordsDownloadFailures_data();
    void recordsDownloadFailures();
    void cancelsAndRestartsAtByteZero();
    void dismissLeavesTheError();
    void endsWithTheEditorDuringADownload();

    void installsOnlyWhatIsReady();
    void startsTheInstaller();
    void refusesReplacedInstaller();
    void reportsInstallerThatCannotStart();
    void quitsTheEditorAfterInstalling();

private:
    // Returned by value, so that a test can change time limits or the size limit in its own copy
    // before it builds the updater.
    UpdateService service() const { return server.service(key); }
    QUrl at(const QString& address, const QString& path) const { return server.url(address, path); }
    void publish(const QString& address, const QJsonArray& apps) const;
    // An offer of version whose installer bytes lie at kInstaller on the
    // fallback origin (and, read through the primary endpoint, the primary one).
    QJsonObject offer(const QString& version, const QByteArray& installer, const QString& notes = QString()) const;
    // Host and path of the requests in the order of their arrival, without the port.
    QStringList requested() const;
    // An automatic check that ends with an offer.
    [[nodiscard]] bool takeOffer(Updater& updater);
    // Drives a fresh updater to "ready" with the given installer bytes.
    [[nodiscard]] bool makeReady(Updater& updater, const QByteArray& installer);

    // The key the service is set up with. A manifest signed with another one has to be turned
    // down.
    fixtures::SigningKey key;
    fixtures::UpdateServer server;
};

// Organization and application name have to be set before the first QSettings or Updater, because
// the default QSettings finds its storage through them.
void UpdaterTest::initTestCase()
{
    QCoreApplication::setOrganizationName("Vornhelm");
    QCoreApplication::setApplicationName("VornhelmStudio");
    QCoreApplication::setApplicationVersion(kRunning);
    // Every record gets its own minute, so the repeat rule keeps them all.
    ErrorReport::instance()->setClock([] {
        static qint64 now = 0;
        return now += 60000;
    });
    QVERIFY(server.start());
}

// Runs before each table row too. A dismissed version, a last run version or a leftover installer
// would otherwise change what the next updater does.
void UpdaterTest::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    QDir(Updater::updatesFolder()).removeRecursively();
    QDir(logsFolder()).removeRecursively();
    server.clear();
}

// Signs the apps as one manifest and puts it at one address. The other address keeps what it had,
// normally nothing, which answers 404.
void UpdaterTest::publish(const QString& address, const QJsonArray& apps) const
{
    server.put(address, kManifest, fixtures::signedManifest(key, fixtures::manifestPayload(apps)));
}

// The digest is taken from the bytes passed in, not from what the server holds, so a test gets a
// mismatch by serving other bytes.
QJsonObject UpdaterTest::offer(const QString& version, const QByteArray& installer, const QString& notes) const
{
    return fixtures::studioEntry(version, at(kFallback, kInstaller), fixtures::sha256Hex(installer), notes);
}

QStringList UpdaterTest::requested() const
{
    QStringList list;
    for (const QJsonObject& request : server.requests())
        list << request.value("host").toString() + request.value("path").toString();
    return list;
}

// Waits up to ten seconds and returns false instead of failing, so callers have to wrap it in
// QVERIFY.
bool UpdaterTest::takeOffer(Updater& updater)
{
    updater.check(false);
    return QTest::qWaitFor([&] { return updater.state() == "available"; }, 10000);
}

// The installer is put on the server and the manifest published before the check begins. The
// version is always 0.4.18, so the file ends up at installerPath("0.4.18").
bool UpdaterTest::makeReady(Updater& updater, const QByteArray& installer)
{
    server.put(kPrimary, kInstaller, installer);
    publish(kPrimary, {offer("0.4.18", installer)});
    if (!takeOffer(updater))
        return false;
    updater.download();
    return QTest::qWaitFor([&] { return updater.state() == "ready"; }, 10000);
}

// start() must not check at once: nothing may arrive in the first 3.5 seconds, and the offer has
// to be there within about 3 seconds after that.
void UpdaterTest::checksAfterStart()
{
    publish(kPrimary, {offer("0.4.18", "installer")});
    Updater updater(service());
    QSignalSpy changed(&updater, &Updater::changed);
    updater.start();
    QTest::qWait(3500);
    // Asks the server rather than the updater, since a request under way would not show in the
    // state yet.
    QVERIFY(server.requests().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(updater.state(), QStringLiteral("available"), 3000);
    QCOMPARE(requested(), QStringList{kPrimary + kManifest});
    // An automatic check says nothing.
    QVERIFY(updater.message().isEmpty());
}

// Manual checks answer in each case, automatic ones leave the message empty whatever they find.
void UpdaterTest::offersNewerVersions_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");

    const QString current = QStringLiteral("最新バージョン（v0.4.17）を使用しています");
    QTest::newRow("0.4.18") << "0.4.18" << true << "available" << offered("0.4.18");
    // As text "0.10.0" sorts before "0.4.17"; the parts have to be compared as numbers, 10 against
    // 4.
    QTest::newRow("0.10.0") << "0.10.0" << true << "available" << offered("0.10.0");
    QTest::newRow("automatic") << "1.0.0" << false << "available" << "";
    // An equal version is no update, so the comparison has to be a strict one.
    QTest::newRow("the running version") << "0.4.17" << true << "idle" << current;
    QTest::newRow("older") << "0.4.16" << true << "idle" << current;
    QTest::newRow("older, automatic") << "0.4.16" << false << "idle" << "";
}

void UpdaterTest::offersNewerVersions()
{
    QFETCH(QString, latest);
    QFETCH(bool, manual);
    QFETCH(QString, state);
    QFETCH(QString, message);

    // Notes with markup in them have to come out character for character.
    publish(kPrimary, {offer(latest, "installer", "<b>notes</b>")});
    Updater updater(service());
    updater.check(manual);
    // Set within check() itself, before any answer can arrive.
    if (manual)
        QCOMPARE(updater.message(), kChecking);
    // Waits for the end of the check and not for a state, because "idle" is the state before the
    // check as well as after it.
    QTRY_VERIFY(!updater.checking());
    QCOMPARE(updater.state(), state);
    QCOMPARE(updater.message(), message);
    QCOMPARE(updater.available(), state == "available");
    QCOMPARE(updater.latest(), state == "available" ? latest : QString());
    QCOMPARE(updater.notes(), state == "available" ? QStringLiteral("<b>notes</b>") : QString());

    const QList<QJsonObject> requests = server.requests();
    // A valid answer from the primary ends the check even if it offers nothing newer, so the
    // fallback is not asked.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).value("host").toString(), kPrimary);
    // The manifest request tells the service the running version.
    QCOMPARE(requests.at(0).value("version").toString(), kRunning);
}

// Ways in which the primary's answer can be unusable. A row either sets a route, which changes how
// the server answers, or a body, which replaces the manifest; with neither, the primary has
// nothing and answers 404.
void UpdaterTest::asksTheFallbackWhenThePrimaryFails_data()
{
    QTest::addColumn<QJsonObject>("route");
    QTest::addColumn<QByteArray>("body");

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The manifests on the primary name 0.4.19 while the fallback offers 0.4.18, so the version
    // shows which of them was believed.
    const QJsonArray apps{offer("0.4.19", "installer")};
    // Dated two days back, but otherwise valid and signed with the right key.
    QJsonObject expired = fixtures::manifestPayload(apps, now - 86400 * 2);
    QJsonObject purpose = fixtures::manifestPayload(apps);
    purpose.insert("purpose", "vornhelm-updates/2");
    QJsonObject other = offer("0.4.19", "installer");
    // Correctly signed, but the one entry in it belongs to another application.
    other.insert("id", "player");
    // Parts with a leading zero are not accepted as a version.
    QJsonObject malformed = offer("0.04.19", "installer");

    QTest::newRow("404") << QJsonObject() << QByteArray();
    QTest::newRow("410") << QJsonObject{{"status", 410}} << QByteArray();
    QTest::newRow("500") << QJsonObject{{"status", 500}} << QByteArray();
    QTest::newRow("301") << QJsonObject{{"status", 301}, {"location", at(kFallback, kManifest).toString()}}
                         << QByteArray();
    // A key made on the spot signs a payload that is otherwise in order, so the signature alone is
    // at fault.
    QTest::newRow("another key") << QJsonObject()
                                 << fixtures::signedManifest(fixtures::SigningKey(), fixtures::manifestPayload(apps));
    QTest::newRow("expired") << QJsonObject() << fixtures::signedManifest(key, expired);
    QTest::newRow("another purpose") << QJsonObject() << fixtures::signedManifest(key, purpose);
    QTest::newRow("no studio entry") << QJsonObject()
                                     << fixtures::signedManifest(key, fixtures::manifestPayload({other}));
    QTest::newRow("not JSON") << QJsonObject() << QByteArray("<html>maintenance</html>");
    QTest::newRow("malformed latest") << QJsonObject()
                                      << fixtures::signedManifest(key, fixtures::manifestPayload({malformed}));
    // Far past the limit and then silent: only an early abort ends the check before the timeout.
    QTest::newRow("oversized") << QJsonObject{{"oversized", 600000}} << QByteArray();
    QTest::newRow("stall") << QJsonObject{{"stall", true}} << QByteArray();
}

// Whatever is wrong with the primary, the user must see the fallback's offer and no trace of the
// failure.
void UpdaterTest::asksTheFallbackWhenThePrimaryFails()
{
    QFETCH(QJsonObject, route);
    QFETCH(QByteArray, body);

    if (!body.isEmpty())
        server.put(kPrimary, kManifest, body);
    if (!route.isEmpty())
        server.route(kPrimary, kManifest, route);
    publish(kFallback, {offer("0.4.18", "installer")});

    UpdateService updates = service();
    const bool stall = route.contains("stall");
    // Only the stalled primary is meant to run into the time limit, so it gets a short one. The
    // others keep 20 seconds, more than the 8 the test waits, so a check that ends by timeout
    // fails here.
    updates.manifestTimeoutMs = stall ? 1000 : 20000;
    Updater updater(updates);
    QElapsedTimer clock;
    clock.start();
    updater.check(true);
    QTRY_VERIFY_WITH_TIMEOUT(!updater.checking(), 8000);
    QVERIFY2(stall || clock.elapsed() < 8000, "the check waited for the timeout");

    QCOMPARE(updater.state(), QStringLiteral("available"));
    QCOMPARE(updater.latest(), QStringLiteral("0.4.18"));
    QCOMPARE(updater.message(), offered("0.4.18"));
    // The primary is asked once, without a second try, and the fallback after it.
    QCOMPARE(requested(), (QStringList{kPrimary + kManifest, kFallback + kManifest}));
}

// Held means that an earlier check already brought an offer, which a later failed check must not
// take away.
void UpdaterTest::failsSilentlyUnlessManual_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("held");
    QTest::newRow("automatic") << false << false;
    QTest::newRow("manual") << true << false;
    QTest::newRow("automatic, offer held") << false << true;
    QTest::newRow("manual, offer held") << true << true;
}

void UpdaterTest::failsSilentlyUnlessManual()
{
    QFETCH(bool, manual);
    QFETCH(bool, held);

    Updater updater(service());
    if (held) {
        publish(kPrimary, {offer("0.4.18", "installer")});
        QVERIFY(takeOffer(updater));
        // Removes the manifest and also the request log, so that the comparison below sees the
        // second check alone.
        server.clear();
    }
    // Created after the offer was taken, so it counts the signals of the failing check only.
    QSignalSpy changed(&updater, &Updater::changed);
    updater.check(manual);
    QTRY_VERIFY(!updater.checking());
    QCOMPARE(requested(), (QStringList{kPrimary + kManifest, kFallback + kManifest}));
    QCOMPARE(updater.state(), held ? QStringLiteral("available") : QStringLiteral("idle"));
    QCOMPARE(updater.latest(), held ? QStringLiteral("0.4.18") : QString());
    QCOMPARE(updater.message(), manual ? kNoService : QString());
    // An automatic check that fails does not even emit changed(), so nothing in the window needs
    // to refresh.
    QCOMPARE(changed.isEmpty(), !manual);
}

void UpdaterTest::reportsMalformedFallbackVersion_data()
{
    QTest::addColumn<bool>("manual");
    QTest::newRow("automatic") << false;
    QTest::newRow("manual") << true;
}

// The primary has no manifest and the fallback's version has a leading zero. The same mistake on
// the primary would send the check on to the fallback; here there is nowhere left to go, so a
// manual check reports it with a message of its own.
void UpdaterTest::reportsMalformedFallbackVersion()
{
    QFETCH(bool, manual);

    publish(kFallback, {offer("0.4.018", "installer")});
    Updater updater(service());
    QSignalSpy changed(&updater, &Updater::changed);
    updater.check(manual);
    QTRY_VERIFY(!updater.checking());
    QCOMPARE(updater.state(), QStringLiteral("idle"));
    QVERIFY(!updater.available());
    QCOMPARE(updater.message(), manual ? kMalformed : QString());
    QCOMPARE(changed.isEmpty(), !manual);
}

void UpdaterTest::neverOffersInstallersOffTheService_data()
{
    QTest::addColumn<QString>("installer");

    const QString port = QString::number(server.port());
    QTest::newRow("another host") << "https://127.0.0.3:" + port + kInstaller;
    // Even the primary origin is refused: a manifest has to list its installers on the fallback
    // origin, and the updater picks the primary host itself.
    QTest::newRow("the primary origin") << "https://127.0.0.1:" + port + kInstaller;
    QTest::newRow("user name") << "https://user@127.0.0.2:" + port + kInstaller;
    QTest::newRow("fragment") << "https://127.0.0.2:" + port + kInstaller + "#x";
    QTest::newRow("another port") << "https://127.0.0.2:" + QString::number(server.port() + 1) + kInstaller;
    QTest::newRow("http") << "http://127.0.0.2:" + port + kInstaller;
}

void UpdaterTest::neverOffersInstallersOffTheService()
{
    QFETCH(QString, installer);

    const QJsonObject entry = fixtures::studioEntry("0.4.18", QUrl(installer), fixtures::sha256Hex("installer"));
    // Both origins publish the same entry, so the fallback cannot make up for the refusal.
    publish(kPrimary, {entry});
    publish(kFallback, {entry});
    Updater updater(service());
    updater.check(true);
    QTRY_VERIFY(!updater.checking());
    QVERIFY(!updater.available());
    QCOMPARE(updater.state(), QStringLiteral("idle"));
    QCOMPARE(updater.message(), kNoService);
    // Without an offer, download() does nothing and leaves the state alone.
    updater.download();
    QCOMPARE(updater.state(), QStringLiteral("idle"));
}

// Follows one dismissal through a further automatic check, a restart, a manual check and a newer
// version.
void UpdaterTest::bringsDismissedOffersBackOnManualCheck()
{
    publish(kPrimary, {offer("0.4.18", "installer")});
    {
        // The block destroys this updater before the next one is built, so whatever the second
        // knows about the dismissal comes from the settings.
        Updater updater(service());
        QVERIFY(takeOffer(updater));
        updater.dismiss();
        QVERIFY(updater.dismissed());
        QVERIFY(updater.message().isEmpty());
        // The version is stored, not a mere flag, which is why a later version can show up again.
        QCOMPARE(QSettings().value("update/dismissed").toString(), QStringLiteral("0.4.18"));

        updater.check(false);
        QTRY_VERIFY(!updater.checking());
        QVERIFY(updater.dismissed());
    }

    // The dismissed version survives a restart, and automatic checks leave it so.
    Updater updater(service());
    QVERIFY(takeOffer(updater));
    QVERIFY(updater.dismissed());
    QVERIFY(QSettings().contains("update/dismissed"));

    // Asking by hand takes the dismissal back, in the updater and in the settings.
    updater.check(true);
    QTRY_VERIFY(!updater.checking());
    QVERIFY(!updater.dismissed());
    QVERIFY(updater.available());
    QVERIFY(!QSettings().contains("update/dismissed"));
    QCOMPARE(updater.message(), offered("0.4.18"));

    // A newer offer is not dismissed by the older dismissal.
    updater.dismiss();
    publish(kPrimary, {offer("0.4.19", "installer")});
    updater.check(false);
    // Waits for the version instead of the end of the check, since the updater still holds 0.4.18
    // at first.
    QTRY_COMPARE(updater.latest(), QStringLiteral("0.4.19"));
    QVERIFY(!updater.dismissed());
}

// While a check runs, further calls are dropped, not queued. A manual call does not turn the
// running automatic check into a manual one either, so its failure stays silent to the end.
void UpdaterTest::ignoresChecksDuringACheck()
{
    // The primary takes the request and then stays silent, which keeps the first check open for
    // the whole second of its time limit.
    server.route(kPrimary, kManifest, {{"stall", true}});
    UpdateService updates = service();
    updates.manifestTimeoutMs = 1000;
    Updater updater(updates);
    updater.check(false);
    QVERIFY(updater.checking());
    // Created once the check is running, so any signal it catches would come from the extra calls
    // or from the end of the check.
    QSignalSpy changed(&updater, &Updater::changed);
    updater.check(true);
    updater.check(false);
    QVERIFY(changed.isEmpty());
    QVERIFY(updater.message().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!updater.checking(), 8000);
    // One round over both origins; a second check would have added more requests.
    QCOMPARE(requested(), (QStringList{kPrimary + kManifest, kFallback + kManifest}));
    QVERIFY(changed.isEmpty());
}

// An updater that already holds an offer still answers a manual check: first that it is checking,
// then with the same offer again.
void UpdaterTest::answersManualCheckOfHeldOffer()
{
    publish(kPrimary, {offer("0.4.18", "installer")});
    Updater updater(service());
    updater.check(true);
    QTRY_COMPARE(updater.message(), offered("0.4.18"));

    // An automatic check does not wipe the answer that an earlier manual one left.
    updater.check(false);
    QTRY_VERIFY(!updater.checking());
    QCOMPARE(updater.message(), offered("0.4.18"));

    updater.dismiss();
    QVERIFY(updater.message().isEmpty());
    updater.check(true);
    QCOMPARE(updater.message(), kChecking);
    QTRY_VERIFY(!updater.checking());
    QCOMPARE(updater.message(), offered("0.4.18"));
    QCOMPARE(updater.state(), QStringLiteral("available"));
}

// The stored version counts as the previous one only if it is well formed and older than 0.4.17.
void UpdaterTest::remembersThePreviousVersion_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("updatedFrom");

    QTest::newRow("after an update") << "0.4.16" << "0.4.16";
    QTest::newRow("older minor") << "0.3.99" << "0.3.99";
    QTest::newRow("same version") << "0.4.17" << "";
    QTest::newRow("newer version") << "0.4.18" << "";
    QTest::newRow("first run") << "" << "";
    // As numbers 0.4.9 would be older, but the leading zero makes it no version at all.
    QTest::newRow("leading zero") << "0.4.09" << "";
    QTest::newRow("not a version") << "yesterday" << "";
}

void UpdaterTest::remembersThePreviousVersion()
{
    QFETCH(QString, stored);
    QFETCH(QString, updatedFrom);

    // On a first run the key is absent rather than empty.
    if (!stored.isEmpty())
        QSettings().setValue("update/lastRunVersion", stored);
    {
        // The constructor reads the stored version and then replaces it with the running one, so
        // the hint about an update appears in one run only.
        Updater updater(service());
        QCOMPARE(updater.updatedFrom(), updatedFrom);
        QCOMPARE(QSettings().value("update/lastRunVersion").toString(), kRunning);
    }
    // The second start finds 0.4.17 stored, equal to the running version, and has nothing to tell.
    Updater next(service());
    QVERIFY(next.updatedFrom().isEmpty());
}

// The constructor removes files ending in .exe or .part, whatever their name before that and even
// if hidden. Other files, such as the installer's log, stay.
void UpdaterTest::deletesLeftoversAtConstruction()
{
    const QString folder = Updater::updatesFolder();
    // A folder whose name ends in .exe: it has to survive, as the removal is meant for files.
    QVERIFY(QDir().mkpath(folder + "/kept.exe"));
    for (const char* name : {"VornhelmStudio-0.4.18-setup.exe", "VornhelmStudio-0.4.18-setup.exe.part",
                                "other.exe", ".hidden.part", "install.log", "notes.txt"})
        QVERIFY(fixtures::writeAll(folder + u'/' + QLatin1String(name), "x"));

    Updater updater(service());
    // Without the Hidden filter a leftover ".hidden.part" would not appear in the list and the
    // test would pass wrongly.
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, (QStringList{"install.log", "kept.exe", "notes.txt"}));
}

// The limit itself is still allowed, and the first byte beyond it is not.
void UpdaterTest::downloadsUpToTheLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("ready");
    QTest::newRow("exactly the limit") << 4096 << true;
    QTest::newRow("one byte more") << 4097 << false;
}

// Follows one download from the request to the file on disk, or to the error record if it is too
// large.
void UpdaterTest::downloadsUpToTheLimit()
{
    QFETCH(int, size);
    QFETCH(bool, ready);

    const QByteArray installer(size, 'i');
    server.put(kPrimary, kInstaller, installer);
    publish(kPrimary, {offer("0.4.18", installer)});
    UpdateService updates = service();
    updates.downloadLimit = 4096;
    Updater updater(updates);
    QSignalSpy readySpy(&updater, &Updater::readyToInstall);
    QVERIFY(takeOffer(updater));
    updater.download();
    // download() changes state and message before it returns, so the window can react at once.
    QCOMPARE(updater.state(), QStringLiteral("downloading"));
    QCOMPARE(updater.message(), QStringLiteral("ダウンロードしています…"));
    QTRY_VERIFY(updater.state() != "downloading");

    // The installer listed on the fallback origin came from the primary host.
    const QList<QJsonObject> requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).value("host").toString(), kPrimary);
    QCOMPARE(requests.at(1).value("path").toString(), kInstaller);
    // The version goes along with the manifest request but not with the installer's.
    QVERIFY(requests.at(1).value("version").isNull());

    const QString path = installerPath("0.4.18");
    // The partial file is gone either way: it became the installer, or it was thrown away.
    QVERIFY(!QFile::exists(path + ".part"));
    if (ready) {
        QCOMPARE(updater.state(), QStringLiteral("ready"));
        QCOMPARE(updater.message(), kReady);
        QCOMPARE(updater.progress(), 1.0);
        QCOMPARE(readySpy.size(), 1);
        QCOMPARE(updater.installerPath(), path);
        QCOMPARE(fixtures::readAll(path), installer);
        // The file has to be executable for its owner, or install() could not start it.
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ExeOwner);
        QVERIFY(diagnostics().isEmpty());
    } else {
        QCOMPARE(updater.state(), QStringLiteral("error"));
        QCOMPARE(updater.message(), kDownloadFailed);
        QVERIFY(readySpy.isEmpty());
        QVERIFY(!QFile::exists(path));
        const QList<QJsonObject> records = diagnostics();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).value("stage").toString(), QStringLiteral("studio_update"));
        QCOMPARE(records.at(0).value("code").toString(), QStringLiteral("download_too_large"));
        // Too large is no reason to ask the fallback.
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), 2);
    }
}

// The digest is compared without regard to the case of its hex digits, so a manifest may write
// them in capitals.
void UpdaterTest::matchesUpperCaseDigest()
{
    const QByteArray installer("installer bytes");
    server.put(kPrimary, kInstaller, installer);
    QJsonObject entry = offer("0.4.18", installer);
    entry.insert("installer_sha256", entry.value("installer_sha256").toString().toUpper());
    publish(kPrimary, {entry});
    Updater updater(service());
    QVERIFY(takeOffer(updater));
    updater.download();
    QTRY_COMPARE(updater.state(), QStringLiteral("ready"));
}

// The offer carries the digest of other bytes than those served. Nothing may stay on disk, and
// install() has to refuse afterwards.
void UpdaterTest::refusesWrongDigest()
{
    server.put(kPrimary, kInstaller, "tampered installer");
    publish(kPrimary, {offer("0.4.18", "installer")});
    Updater updater(service());
    QSignalSpy readySpy(&updater, &Updater::readyToInstall);
    QVERIFY(takeOffer(updater));
    updater.download();
    QTRY_COMPARE(updater.state(), QStringLiteral("error"));
    QCOMPARE(updater.message(), kMismatch);
    QVERIFY(readySpy.isEmpty());
    QVERIFY(!QFile::exists(installerPath("0.4.18")));
    QVERIFY(!QFile::exists(installerPath("0.4.18") + ".part"));
    const QList<QJsonObject> records = diagnostics();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).value("kind").toString(), QStringLiteral("operation"));
    QCOMPARE(records.at(0).value("code").toString(), QStringLiteral("sha256_mismatch"));
    QVERIFY(!updater.install());
}

// What happens if the primary cannot deliver the installer. The fallback's manifest must offer the
// same version with the same digest before its installer is fetched.
void UpdaterTest::retriesFromTheFallbackOrigin_data()
{
    QTest::addColumn<QJsonObject>("route");
    QTest::addColumn<QString>("fallbackOffer");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");

    // No route is set and the primary holds no installer, so it answers 404 by itself.
    QTest::newRow("404") << QJsonObject() << "same" << "ready" << kReady;
    QTest::newRow("410") << QJsonObject{{"status", 410}} << "same" << "ready" << kReady;
    QTest::newRow("500") << QJsonObject{{"status", 503}} << "same" << "ready" << kReady;
    QTest::newRow("stall") << QJsonObject{{"stall", true}} << "same" << "ready" << kReady;
    QTest::newRow("another digest") << QJsonObject() << "digest" << "error" << kNotOnFallback;
    // Version 0.4.19 with the very same bytes: an equal digest alone is not enough.
    QTest::newRow("another version") << QJsonObject() << "version" << "error" << kNotOnFallback;
    QTest::newRow("no fallback manifest") << QJsonObject() << "none" << "error" << kNoService;
}

// The primary hands out the offer in each row but fails on the installer, so the retry begins in
// the middle of a download.
void UpdaterTest::retriesFromTheFallbackOrigin()
{
    QFETCH(QJsonObject, route);
    QFETCH(QString, fallbackOffer);
    QFETCH(QString, state);
    QFETCH(QString, message);

    const QByteArray installer("the installer");
    if (!route.isEmpty())
        server.route(kPrimary, kInstaller, route);
    server.put(kFallback, kInstaller, installer);
    publish(kPrimary, {offer("0.4.18", installer)});
    UpdateService updates = service();
    updates.downloadTimeoutMs = 1000;
    Updater updater(updates);
    QVERIFY(takeOffer(updater));

    if (fallbackOffer == "same")
        publish(kFallback, {offer("0.4.18", installer)});
    else if (fallbackOffer == "digest")
        publish(kFallback, {offer("0.4.18", "another installer")});
    else if (fallbackOffer == "version")
        publish(kFallback, {offer("0.4.19", installer)});

    // Collects the messages in order and leaves out direct repeats, so that texts shown only for a
    // moment can be checked too.
    QStringList messages;
    connect(&updater, &Updater::changed, this, [&] {
        if (messages.isEmpty() || messages.constLast() != updater.message())
            messages << updater.message();
    });
    updater.download();
    // The retry reads a manifest in between, so the state alone is not enough: the check has to be
    // over as well.
    QTRY_VERIFY_WITH_TIMEOUT(updater.state() == state && !updater.checking(), 10000);
    QCOMPARE(updater.message(), message);
    QVERIFY(messages.contains(kAskingFallback));
    // That reading belongs to the download and must not look like an ordinary check for updates.
    QVERIFY(!messages.contains(kChecking));

    // The fallback's installer is asked for only after its manifest has confirmed the offer, so
    // the error rows stop after three requests.
    QStringList expected{kPrimary + kManifest, kPrimary + kInstaller, kFallback + kManifest};
    if (state == "ready")
        expected << kFallback + kInstaller;
    QCOMPARE(requested(), expected);
    // The primary origin's failure went on to the fallback: no record.
    QVERIFY(diagnostics().isEmpty());
    if (state == "ready")
        QCOMPARE(fixtures::readAll(installerPath("0.4.18")), installer);
    QVERIFY(!QFile::exists(installerPath("0.4.18") + ".part"));
}

// Failures that end the download at once, with one record and no try elsewhere. The fallback is
// the last origin, so its failures are final; a redirect is final on the primary as well.
void UpdaterTest::recordsDownloadFailures_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QJsonObject>("route");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");

    QTest::newRow("404 on the fallback origin") << kFallback << QJsonObject() << "http" << 404;
    QTest::newRow("500 on the fallback origin") << kFallback << QJsonObject{{"status", 500}} << "http" << 500;
    // No answer came, so there is no HTTP status to record and the field reads 0.
    QTest::newRow("stall on the fallback origin") << kFallback << QJsonObject{{"stall", true}} << "connection" << 0;
    // Points at an installer that is there for two of the rows to find; the updater must not
    // follow it but report the 302.
    const QJsonObject redirect{{"status", 302}, {"location", at(kFallback, kInstaller).toString()}};
    QTest::newRow("302 on the primary origin") << kPrimary << redirect << "http" << 302;
    QTest::newRow("302 on the fallback origin") << kFallback << redirect << "http" << 302;
}

void UpdaterTest::recordsDownloadFailures()
{
    QFETCH(QString, origin);
    QFETCH(QJsonObject, route);
    QFETCH(QString, kind);
    QFETCH(int, status);

    const QByteArray installer("the installer");
    // Read through the fallback endpoint, the installer stays on the fallback origin.
    const QString manifestHost = origin == kPrimary ? kPrimary : kFallback;
    publish(manifestHost, {offer("0.4.18", installer)});
    server.put(kFallback, kInstaller, installer);
    server.put(kPrimary, kInstaller, installer);
    // A row without a route means 404, which the server gives once the file is deleted.
    if (!route.isEmpty())
        server.route(origin, kInstaller, route);
    else
        QFile::remove(server.root() + '/' + origin + kInstaller);

    UpdateService updates = service();
    updates.downloadTimeoutMs = 1000;
    Updater updater(updates);
    QVERIFY(takeOffer(updater));
    // Leaves the manifest requests out of the comparison, as their number depends on the origin.
    const int before = server.requests().size();
    updater.download();
    QTRY_VERIFY_WITH_TIMEOUT(updater.state() != "downloading", 8000);

    QCOMPARE(updater.state(), QStringLiteral("error"));
    QCOMPARE(updater.message(), kDownloadFailed);
    // Time for a second request that should not come, before the list is compared.
    QTest::qWait(100);
    const QStringList requests = requested().mid(before);
    QCOMPARE(requests, QStringList{origin + kInstaller});
    const QList<QJsonObject> records = diagnostics();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).value("stage").toString(), QStringLiteral("studio_update"));
    QCOMPARE(records.at(0).value("kind").toString(), kind);
    QCOMPARE(records.at(0).value("code").toString(), QStringLiteral("download"));
    QCOMPARE(records.at(0).value("status").toInt(), status);
    QVERIFY(!QFile::exists(installerPath("0.4.18")));
    QVERIFY(!QFile::exists(installerPath("0.4.18") + ".part"));
}

// A cancelled download leaves the offer in place and no partial file, and the next one begins anew
// instead of resuming.
void UpdaterTest::cancelsAndRestartsAtByteZero()
{
    // About 109 kB of counted numbers, so a piece that is lost, doubled or out of place changes
    // the content.
    QByteArray installer;
    for (int i = 0; i < 20000; ++i)
        installer += QByteArray::number(i) + ' ';
    server.put(kPrimary, kInstaller, installer);
    // Sent slowly enough for the test to catch the download halfway.
    server.route(kPrimary, kInstaller, {{"slow", true}});
    publish(kPrimary, {offer("0.4.18", installer)});
    Updater updater(service());
    QVERIFY(takeOffer(updater));

    const QString partial = installerPath("0.4.18") + ".part";
    updater.download();
    QTRY_VERIFY(updater.progress() > 0);
    QVERIFY(updater.progress() < 1);
    QVERIFY(QFile::exists(partial));
    updater.cancel();
    QCOMPARE(updater.state(), QStringLiteral("available"));
    QCOMPARE(updater.message(), kCancelled);
    QVERIFY(!QFile::exists(partial));
    // A second cancel with nothing running changes nothing.
    updater.cancel();
    QCOMPARE(updater.state(), QStringLiteral("available"));

    QList<double> progress;
    // Connected after the cancel, so the list holds the progress of the second download alone.
    connect(&updater, &Updater::changed, this, [&] { progress << updater.progress(); });
    updater.download();
    QCOMPARE(updater.progress(), 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(updater.state(), QStringLiteral("ready"), 10000);
    QCOMPARE(fixtures::readAll(installerPath("0.4.18")), installer);
    // The progress never steps back, and the next line makes sure that it did not just jump from 0
    // to 1.
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QVERIFY(std::any_of(progress.cbegin(), progress.cend(), [](double p) { return p > 0 && p < 1; }));
    // No request had a Range header, so the file was fetched from its first byte both times.
    for (const QJsonObject& request : server.requests())
        QVERIFY(request.value("range").isNull());
    QVERIFY(diagnostics().isEmpty());
}

// The manifest is on the fallback, but the installer is not there yet, so the first download ends
// in an error. Dismissing it returns to the offer, which can still be downloaded although it is
// dismissed.
void UpdaterTest::dismissLeavesTheError()
{
    publish(kFallback, {offer("0.4.18", "installer")});
    Updater updater(service());
    QVERIFY(takeOffer(updater));
    updater.download();
    QTRY_COMPARE(updater.state(), QStringLiteral("error"));
    updater.dismiss();
    QCOMPARE(updater.state(), QStringLiteral("available"));
    QVERIFY(updater.message().isEmpty());
    QVERIFY(updater.dismissed());
    // The banner's retry.
    server.put(kFallback, kInstaller, "installer");
    updater.download();
    QTRY_COMPARE(updater.state(), QStringLiteral("ready"));
}

// Destroying the updater during a download must end without trouble; removing the partial file is
// left to the next constructor.
void UpdaterTest::endsWithTheEditorDuringADownload()
{
    const QByteArray installer(100000, 'i');
    server.put(kPrimary, kInstaller, installer);
    server.route(kPrimary, kInstaller, {{"slow", true}});
    publish(kPrimary, {offer("0.4.18", installer)});
    const QString partial = installerPath("0.4.18") + ".part";
    {
        // The block ends while bytes are still arriving, as when the editor is closed at that
        // moment.
        Updater updater(service());
        QVERIFY(takeOffer(updater));
        updater.download();
        QTRY_VERIFY(updater.progress() > 0);
    }
    // The partial file stays until the next start.
    QVERIFY(QFile::exists(partial));
    Updater next(service());
    QVERIFY(!QFile::exists(partial));
}

// install() returns false and emits nothing in three cases: without an offer, with an offer not
// yet downloaded, and with a finished download whose file has gone.
void UpdaterTest::installsOnlyWhatIsReady()
{
    Updater idle(service());
    QSignalSpy idleChanged(&idle, &Updater::changed);
    QVERIFY(!idle.install());
    QVERIFY(idleChanged.isEmpty());

    publish(kPrimary, {offer("0.4.18", "installer")});
    Updater updater(service());
    QVERIFY(takeOffer(updater));
    QSignalSpy changed(&updater, &Updater::changed);
    QVERIFY(!updater.install());
    QVERIFY(changed.isEmpty());

    QVERIFY(makeReady(updater, standInInstaller()));
    // The file has vanished after the download. Unlike a changed file, this leaves the state at
    // "ready" and writes no record.
    QVERIFY(QFile::remove(updater.installerPath()));
    changed.clear();
    QVERIFY(!updater.install());
    QCOMPARE(updater.state(), QStringLiteral("ready"));
    QVERIFY(changed.isEmpty());
    QVERIFY(diagnostics().isEmpty());
}

// Runs a real process and reads back what it was given. The installer inherits the environment,
// which is how it learns where to write.
void UpdaterTest::startsTheInstaller()
{
    QTemporaryDir work;
    const QString record = work.filePath("installer-run.json");
    qputenv("STUDIO_TEST_INSTALLER_RECORD", record.toUtf8());

    Updater updater(service());
    QVERIFY(makeReady(updater, standInInstaller()));
    QCOMPARE(QFileInfo(updater.installerPath()).fileName(), QStringLiteral("VornhelmStudio-0.4.18-setup.exe"));
    QSignalSpy quit(&updater, &Updater::quitRequested);
    QVERIFY(updater.install());
    QCOMPARE(updater.state(), QStringLiteral("installing"));
    QCOMPARE(updater.message(), QStringLiteral("インストールを開始するため、Studioを終了します…"));
    // The updater does not quit by itself; it asks for it once, and only after the installer has
    // started.
    QCOMPARE(quit.size(), 1);

    // The installer runs on its own beside the test, so its record appears some time after
    // install() has returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    const QJsonObject run = QJsonDocument::fromJson(fixtures::readAll(record)).object();
    const QString folder = Updater::updatesFolder();
    // The order counts too. The installer gets the folder of the running program as its target and
    // writes its log into the updates folder.
    QCOMPARE(run.value("arguments").toVariant().toStringList(),
             (QStringList{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCLOSEAPPLICATIONS",
                          "/DIR=" + QCoreApplication::applicationDirPath(), "/LOG=" + folder + "/install.log",
                          "/AUTOSTART=1"}));
    // Canonical paths, because the same folder can be reached under another name through a
    // symbolic link.
    QCOMPARE(QFileInfo(run.value("folder").toString()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    // Installing is final.
    updater.check(true);
    updater.download();
    QCOMPARE(updater.state(), QStringLiteral("installing"));
}

// The digest is checked again right before the start, not only after the download, so a file
// changed in between is deleted and reported instead of run.
void UpdaterTest::refusesReplacedInstaller()
{
    QTemporaryDir work;
    const QString record = work.filePath("installer-run.json");
    qputenv("STUDIO_TEST_INSTALLER_RECORD", record.toUtf8());

    Updater updater(service());
    QVERIFY(makeReady(updater, standInInstaller()));
    // Something else took the installer's place while it waited.
    QVERIFY(fixtures::writeAll(updater.installerPath(), standInInstaller() + "\n# changed\n"));
    QSignalSpy quit(&updater, &Updater::quitRequested);
    QVERIFY(!updater.install());
    QCOMPARE(updater.state(), QStringLiteral("error"));
    QCOMPARE(updater.message(), kMismatch);
    QVERIFY(quit.isEmpty());
    QVERIFY(!QFile::exists(updater.installerPath()));
    const QList<QJsonObject> records = diagnostics();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).value("code").toString(), QStringLiteral("sha256_mismatch"));
    // Long enough for a wrongly started installer to leave its record behind.
    QTest::qWait(500);
    QVERIFY(!QFile::exists(record));
}

// The digest matches what was offered, so the file passes the check and fails only when the system
// tries to start it. No quit may be requested then, or the user would lose the editor without
// getting the update.
void UpdaterTest::reportsInstallerThatCannotStart()
{
    Updater updater(service());
    QVERIFY(makeReady(updater, "#!/nonexistent/interpreter\n"));
    QSignalSpy quit(&updater, &Updater::quitRequested);
    QVERIFY(!updater.install());
    QCOMPARE(updater.state(), QStringLiteral("error"));
    QCOMPARE(updater.message(), QStringLiteral("インストーラーを起動できませんでした"));
    QVERIFY(quit.isEmpty());
    const QList<QJsonObject> records = diagnostics();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).value("kind").toString(), QStringLiteral("runtime"));
    QCOMPARE(records.at(0).value("code").toString(), QStringLiteral("start_installer"));
}

// Last: it runs and ends the application's own event loop.
void UpdaterTest::quitsTheEditorAfterInstalling()
{
    QTemporaryDir work;
    qputenv("STUDIO_TEST_INSTALLER_RECORD", work.filePath("installer-run.json").toUtf8());

    Editor editor(StartupArguments{}, service());
    QVERIFY(makeReady(*editor.updater, standInInstaller()));
    QElapsedTimer clock;
    bool installed = false;
    // Fires once the event loop runs, so the request to quit comes while there is a loop to end.
    QTimer::singleShot(0, editor.updater.get(), [&] {
        clock.start();
        installed = editor.updater->install();
    });
    // A quit that never comes ends the loop with another code.
    QObject guard;
    // Bound to a local object, so the timer goes away with it if the test ends sooner.
    QTimer::singleShot(10000, &guard, [] { QCoreApplication::exit(99); });
    const int code = editor.run();
    QVERIFY(installed);
    // The regular quit gives 0, and 99 would mean that the guard had to step in.
    QCOMPARE(code, 0);
    // The editor stays for at least 300 ms after install() is called, so it does not vanish at
    // once.
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(UpdaterTest)
#include "tst_updater.moc"
