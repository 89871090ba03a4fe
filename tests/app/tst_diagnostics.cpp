/*
 * Checks the diagnostics recorder, which keeps one JSON object per line in diagnostics.jsonl: what
 * it blanks out, which reports it takes, how it drops repeats, holds records back, rotates the
 * file and takes over a crash note. Apart from the redaction cases, which compare a returned
 * string, the cases send reports and then read the file back through diagnosticsLines() and
 * withoutId(). They share one recorder and one hand-driven clock. initTestCase() installs that
 * clock, and init() then removes the logs folder and moves the time on before a case, so no case
 * sees another's file or repeats.
 */
#include "app/version.h"
#include "app/errorreport.h"
#include "app/logfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using namespace Studio;

namespace {

// Goes in front of the note's text in the detail of a crash record, with no blank between the two.
// It is the whole detail when the note is empty.
const QString kCrashSentence = QStringLiteral("前回のStudioが異常終了しました。");

QString diagnosticsPath()
{
    return logsFolder() + QStringLiteral("/diagnostics.jsonl");
}

// A missing file and an empty one both give an empty list, which is how the cases check that
// nothing was written. The records end in a newline, so splitting "a\nb\n" gives "a", "b" and an
// empty piece. Only that last piece is dropped, so a blank line in the middle would still be
// counted.
QList<QByteArray> diagnosticsLines()
{
    QFile file(diagnosticsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// A record as written, without its random id (which is checked separately).
QJsonObject withoutId(const QByteArray& line)
{
    // A line that is not valid JSON parses to a null document and so to an empty object; the
    // comparison in the calling case then fails on the missing members.
    QJsonObject object = QJsonDocument::fromJson(line).object();
    object.remove(QStringLiteral("id"));
    return object;
}

} // namespace

class DiagnosticsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void redaction_data();
    void redaction();
    void records_data();
    void records();
    void repeats_data();
    void repeats();
    void keepsAtMostTwentyWaiting();
    void rotates_data();
    void rotates();
    void workerThreadReportsThroughTheQueue();
    void previousCrash_data();
    void previousCrash();

private:
    // Milliseconds the recorder takes for the current time. It only moves when a case or init()
    // adds to it, so the repeat window can be tested to the millisecond without waiting.
    qint64 clock = 0;
};

void DiagnosticsTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vornhelm"));
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STUDIO_VERSION));
    QVERIFY(ErrorReport::instance());
    QCOMPARE(ErrorReport::instance()->parent(), QCoreApplication::instance());
    // The lambda reads the member through this at the time of the call, so adding to clock changes
    // the recorder's time at once, with no second setClock().
    ErrorReport::instance()->setClock([this] { return clock; });
}

// Qt Test calls this before each data row, not just once per function. The step of 10,000,000 ms
// is far above the 30,000 ms window that repeats() measures, so equal reports in neighbouring rows
// are both written.
void DiagnosticsTest::init()
{
    // Takes the log, its ".previous" and any crash note away together. The folder is gone
    // afterwards, so a case that puts files there itself has to call mkpath() first.
    QDir(logsFolder()).removeRecursively();
    // Far enough on that every key of the previous case is forgotten.
    clock += 10'000'000;
}

void DiagnosticsTest::redaction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString r = QStringLiteral("[redacted]");
    QTest::newRow("web address in a sentence") << "failed at https://example.com/a?b=1 today"
                                               << "failed at " + r + " today";
    QTest::newRow("address letter case") << "HTTP://EXAMPLE.COM/x" << r;
    QTest::newRow("socket address") << "lost wss://host:9/feed" << "lost " + r;
    QTest::newRow("bearer") << "sent bearer abc.DEF-123 ok" << "sent " + r + " ok";
    // The header name goes as well: the whole text becomes one marker, not "Authorization: "
    // followed by a marker.
    QTest::newRow("authorization header") << "Authorization: Bearer abc" << r;
    QTest::newRow("secret key") << "key sk-abc123XYZ used" << "key " + r + " used";
    QTest::newRow("publishable key") << "pk_live_123 x" << r + " x";
    QTest::newRow("web token") << "jwt eyJhbGciOi.e30.sig" << "jwt " + r;
    QTest::newRow("password with =") << "password=hunter2, next" << r + ", next";
    QTest::newRow("password with :") << "Password: hunter2 next" << r + " next";
    // The match runs from the key's name to the end of its value, inside the outermost quotes. The
    // quote before api_key and the one after k1 stay, which leaves {"[redacted]"}.
    QTest::newRow("quoted api key") << R"({"api_key": "k1"})" << "{\"" + r + "\"}";
    QTest::newRow("data uri") << "data:image/png;base64,AAAA rest" << r + " rest";
    QTest::newRow("drive path runs to the end of its line") << "open C:\\Users\\me\\a.mp4 failed\nnext"
                                                            << "open " + r + "\nnext";
    QTest::newRow("drive path stops at a quote") << "file 'D:/media/a b.mov' gone" << "file '" + r + "' gone";
    // The "c:/" inside "qrc:/" reads as a drive path, so "qr" stays in front of the marker. Like
    // other drive paths it runs to the end of the line and takes " oops" with it.
    QTest::newRow("qrc address") << "qrc:/qml/Main.qml:12 oops" << "qr" + r;
    QTest::newRow("network path") << "\\\\server\\share\\film.mov gone" << r + " gone";
    QTest::newRow("home folder") << "/home/user/video.mp4 missing" << r + " missing";
    // Home paths end at the first blank, unlike drive paths: "/Users/x/y z" keeps " z".
    QTest::newRow("users folder") << "/Users/x/y z" << r + " z";
    QTest::newRow("home letter case counts") << "/HOME/user/a" << "/HOME/user/a";
    // A run of 48 token characters is taken for a secret and one of 47 is left alone. Test texts
    // that must survive therefore need blanks, which is why the long ones repeat "x " or "d ".
    QTest::newRow("48 token characters") << QString(48, u'A') << r;
    QTest::newRow("47 token characters") << QString(47, u'A') << QString(47, u'A');
    // The carriage return and the 0x01 are dropped while newline and tab stay. The literal is
    // split before "d" because a hex escape takes as many hex digits as follow, and "\x01d" would
    // be one character.
    QTest::newRow("control characters") << "a\r\nb\tc\x01" "d" << "a\nb\tcd";
    QTest::newRow("carriage return and line feed") << "\r\n" << "\n";
    QTest::newRow("1500 characters stay") << QString("x ").repeated(750) << QString("x ").repeated(750);
    // 750 times "x " is 1500 characters and the "y" makes 1501. The first 1500 are kept and an
    // ellipsis is added, so the cut text is itself 1501 characters long.
    QTest::newRow("1501 characters are cut") << QString("x ").repeated(750) + "y"
                                             << QString("x ").repeated(750) + QChar(0x2026);
}

void DiagnosticsTest::redaction()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ErrorReport::redact(text), expected);
}

void DiagnosticsTest::records_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("expected"); // empty: nothing is written

    const QString v = QStringLiteral(STUDIO_VERSION);
    auto entry = [&](const QString& stage, const QString& kind) {
        return QJsonObject{{"version", v}, {"stage", stage}, {"kind", kind}};
    };
    // Takes the object by value, so base stays as it is and each row can add its own members to a
    // copy.
    auto with = [](QJsonObject object, const QString& key, const QJsonValue& value) {
        object.insert(key, value);
        return object;
    };

    const QStringList stages = {"studio_export", "studio_media", "studio_audio", "studio_tracking", "studio_agent",
                                "studio_bridge", "studio_update", "studio_project", "studio_ui", "studio_crash"};
    for (const QString& stage : stages)
        QTest::newRow(qPrintable("stage " + stage)) << v << stage << "runtime" << "" << "" << 0 << entry(stage, "runtime");
    const QStringList kinds = {"http", "connection", "runtime", "operation", "timeout"};
    for (const QString& kind : kinds)
        QTest::newRow(qPrintable("kind " + kind)) << v << "studio_ui" << kind << "" << "" << 0 << entry("studio_ui", kind);

    // An empty expected object tells records() that the report must be refused. The rows below
    // give a code and a detail as well, so that the one odd field named in the row is the reason
    // for the refusal.
    const QJsonObject none;
    QTest::newRow("unknown stage") << v << "studio_other" << "runtime" << "c" << "d" << 0 << none;
    QTest::newRow("stage letter case") << v << "Studio_UI" << "runtime" << "c" << "d" << 0 << none;
    QTest::newRow("kind fatal") << v << "studio_ui" << "fatal" << "c" << "d" << 0 << none;
    QTest::newRow("version without patch") << "0.4" << "studio_ui" << "runtime" << "c" << "d" << 0 << none;
    QTest::newRow("version leading zero") << "0.04.17" << "studio_ui" << "runtime" << "c" << "d" << 0 << none;
    // The version is checked for its form only; it need not be the one this program was built
    // with.
    QTest::newRow("other valid version") << "12.0.3" << "studio_ui" << "runtime" << "" << "" << 0
                                         << QJsonObject{{"version", "12.0.3"}, {"stage", "studio_ui"}, {"kind", "runtime"}};

    const QJsonObject base = entry("studio_media", "operation");
    // Texts in rows that are written must not contain a colon or comma followed by a blank, since
    // records() searches the raw line for those pairs to prove that the JSON is compact.
    QTest::newRow("code and detail") << v << "studio_media" << "operation" << "probe" << "Could not read" << 0
                                     << with(with(base, "code", "probe"), "detail", "Could not read");
    QTest::newRow("status 404") << v << "studio_media" << "operation" << "" << "" << 404 << with(base, "status", 404);
    QTest::newRow("status 599") << v << "studio_media" << "operation" << "" << "" << 599 << with(base, "status", 599);
    // A status outside the range does not refuse the record; only the member is left out, as it is
    // for 0. 599 is the highest status that is kept.
    QTest::newRow("status 600") << v << "studio_media" << "operation" << "" << "" << 600 << base;
    QTest::newRow("status -1") << v << "studio_media" << "operation" << "" << "" << -1 << base;
    // 34 times "ab " is 102 characters, shortened here to 100. The record keeps the first 60,
    // which is 20 times "ab ", with its last blank and without an ellipsis.
    QTest::newRow("code of 100 characters") << v << "studio_media" << "operation" << QString("ab ").repeated(34).left(100)
                                            << "" << 0 << with(base, "code", QString("ab ").repeated(20));
    QTest::newRow("code redacted before the cut") << v << "studio_media" << "operation"
                                                  << "see https://example.com/" + QString(80, u'q') << "" << 0
                                                  << with(base, "code", "see [redacted]");
    QTest::newRow("detail of 2000 characters") << v << "studio_media" << "operation" << "" << QString("d ").repeated(1000)
                                               << 0 << with(base, "detail", QString("d ").repeated(750) + QChar(0x2026));
    QTest::newRow("detail redacted") << v << "studio_media" << "operation" << "" << "open /home/me/a.mp4 failed" << 0
                                     << with(base, "detail", "open [redacted] failed");
    // The carriage return is removed by redaction, and the empty text that remains is left out
    // instead of being written as "".
    QTest::newRow("detail that redacts to nothing") << v << "studio_media" << "operation" << "" << "\r" << 0 << base;
}

void DiagnosticsTest::records()
{
    QFETCH(QString, version);
    QFETCH(QString, stage);
    QFETCH(QString, kind);
    QFETCH(QString, code);
    QFETCH(QString, detail);
    QFETCH(int, status);
    QFETCH(QJsonObject, expected);

    QCoreApplication::setApplicationVersion(version);
    ErrorReport::report(stage, kind, code, detail, status);
    // Put back before the checks, because a failing QCOMPARE returns from the function at once and
    // would leave the row's version set for the cases that follow.
    QCoreApplication::setApplicationVersion(QStringLiteral(STUDIO_VERSION));

    const QList<QByteArray> lines = diagnosticsLines();
    if (expected.isEmpty()) {
        QVERIFY(lines.isEmpty());
        return;
    }
    QCOMPARE(lines.size(), 1);
    const QByteArray line = lines.constFirst();
    QCOMPARE(withoutId(line), expected);
    // The id is 32 lowercase hex digits. It is matched in the raw line, since withoutId() has
    // taken it out of the object compared above.
    QVERIFY(QRegularExpression(QStringLiteral(R"("id":"[0-9a-f]{32}")")).match(QString::fromUtf8(line)).hasMatch());

    // Compact, and the members in the alphabetical order of their names.
    QVERIFY(!line.contains(": ") && !line.contains(", "));
    qsizetype previous = -1;
    // Walks the names in alphabetical order and wants each one that is present further along than
    // the one before. The quotes and the colon are part of the search, so a value such as
    // "runtime" cannot pass for a name.
    for (const char* key : {"\"code\":", "\"detail\":", "\"id\":", "\"kind\":", "\"stage\":", "\"status\":",
                            "\"version\":"}) {
        const qsizetype at = line.indexOf(key);
        if (at < 0)
            continue;
        QVERIFY2(at > previous, key);
        previous = at;
    }
}

void DiagnosticsTest::repeats_data()
{
    QTest::addColumn<qint64>("later");
    QTest::addColumn<int>("secondStatus");
    QTest::addColumn<int>("lines");

    QTest::newRow("29999 ms later") << qint64(29999) << 0 << 1;
    QTest::newRow("30000 ms later") << qint64(30000) << 0 << 2;
    QTest::newRow("at once, other status") << qint64(0) << 404 << 2;
    // 600 is turned into 0 before the two reports are compared, so the second counts as a repeat
    // of the first and is dropped.
    QTest::newRow("status 600 counts as 0") << qint64(0) << 600 << 1;
}

void DiagnosticsTest::repeats()
{
    QFETCH(qint64, later);
    QFETCH(int, secondStatus);
    QFETCH(int, lines);

    ErrorReport::report("studio_export", "operation", "encode", "encoder ended", 0);
    // Moves the recorder's time between two reports that are equal but for the status. At 29,999
    // ms the second is still a repeat; at 30,000 ms it is written again.
    clock += later;
    ErrorReport::report("studio_export", "operation", "encode", "encoder ended", secondStatus);
    QCOMPARE(diagnosticsLines().size(), lines);
}

void DiagnosticsTest::keepsAtMostTwentyWaiting()
{
    // A folder in the file's place: the file cannot be opened, the records wait.
    QVERIFY(QDir().mkpath(diagnosticsPath()));
    // The details differ so that none of the 25 counts as a repeat. With room for 20, n1 to n5 are
    // pushed out and n6 to n25 wait.
    for (int i = 1; i <= 25; ++i)
        ErrorReport::report("studio_media", "operation", "import", QString("n%1").arg(i), 0);
    QVERIFY(QDir(diagnosticsPath()).removeRecursively());

    // Nothing else sets off the writing here, since no event loop runs in between. This report
    // pushes n6 out and then writes all that wait, n7 to n26, oldest first.
    ErrorReport::report("studio_media", "operation", "import", "n26", 0);
    const QList<QByteArray> lines = diagnosticsLines();
    QCOMPARE(lines.size(), 20);
    QCOMPARE(withoutId(lines.constFirst()).value("detail").toString(), QStringLiteral("n7"));
    QCOMPARE(withoutId(lines.constLast()).value("detail").toString(), QStringLiteral("n26"));
}

void DiagnosticsTest::rotates_data()
{
    QTest::addColumn<qint64>("existing");
    QTest::addColumn<bool>("rotated");

    // 2 MiB is 2 × 1024 × 1024 = 2,097,152 bytes. The size is judged before the new record is
    // added, so a file of exactly that size is still appended to.
    QTest::newRow("exactly 2 MiB stays") << qint64(2097152) << false;
    QTest::newRow("just over 2 MiB moves aside") << qint64(2097153) << true;
}

void DiagnosticsTest::rotates()
{
    QFETCH(qint64, existing);
    QFETCH(bool, rotated);

    QVERIFY(QDir().mkpath(logsFolder()));
    // One line of exactly the wanted size: existing - 1 letters and a newline. Without rotation
    // the file therefore ends up with two lines, this one and the new record.
    const QByteArray old = QByteArray(existing - 1, 'o') + '\n';
    {
        // The block ends before the report so that both files are closed. QFile buffers what it
        // writes, and the recorder would otherwise find a file that is too short.
        QFile file(diagnosticsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
        QFile stale(diagnosticsPath() + ".previous");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale\n");
    }

    ErrorReport::report("studio_ui", "runtime", "qml", "x", 0);

    QFile previous(diagnosticsPath() + ".previous");
    QVERIFY(previous.open(QIODevice::ReadOnly));
    // Checks both outcomes: after a rotation the old log has replaced the stale copy, and without
    // one the stale copy is still there.
    QCOMPARE(previous.readAll() == old, rotated);
    const QList<QByteArray> lines = diagnosticsLines();
    QCOMPARE(lines.size(), rotated ? 1 : 2);
    QCOMPARE(withoutId(lines.constLast()).value("code").toString(), QStringLiteral("qml"));
}

void DiagnosticsTest::workerThreadReportsThroughTheQueue()
{
    QThread* worker = QThread::create([] { ErrorReport::report("studio_tracking", "operation", "worker", "w", 0); });
    worker->start();
    // The thread must have ended before it is deleted, and its report must have been made before
    // the check that nothing has been written yet.
    QVERIFY(worker->wait(5000));
    delete worker;

    // A report from another thread only queues an event for the main thread. The file stays empty
    // until processEvents() delivers it.
    QVERIFY(diagnosticsLines().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(diagnosticsLines().size(), 1);
    QCOMPARE(withoutId(diagnosticsLines().constFirst()).value("stage").toString(), QStringLiteral("studio_tracking"));
}

void DiagnosticsTest::previousCrash_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("detail");

    QTest::newRow("no note") << false << QByteArray() << QString() << QString();
    QTest::newRow("exception") << true << QByteArray("exception 0x0000000B at tavimor-studio+0x1A2B") << "exception"
                               << kCrashSentence + "exception 0x0000000B at tavimor-studio+0x1A2B";
    // The note is trimmed first and then tested for "fatal" at its start. That word decides the
    // code, and its letter case counts, as the next row shows.
    QTest::newRow("blanks, then fatal") << true << QByteArray("  \n fatal boom \n") << "fatal"
                                        << kCrashSentence + "fatal boom";
    QTest::newRow("fatal letter case") << true << QByteArray("Fatal boom") << "exception" << kCrashSentence + "Fatal boom";
    QTest::newRow("empty note") << true << QByteArray() << "exception" << kCrashSentence;

    // A fatal note of 2000 characters can be three times as many bytes: its
    // beginning is kept, cut before a half character, and stays a fatal record.
    const QString wide = QStringLiteral("fatal ") + QString(1994, QChar(0x3042));
    // The first 4096 bytes are read. "fatal " takes 6 and each of these characters 3, so (4096 -
    // 6) / 3 gives 1363 whole ones, 4095 bytes, and the single byte left over is dropped. With the
    // crash sentence the detail stays below the 1500 character limit.
    const QString kept = QStringLiteral("fatal ") + QString((4096 - 6) / 3, QChar(0x3042));
    QTest::newRow("note over the read limit") << true << wide.toUtf8() << "fatal"
                                              << kCrashSentence + kept;
}

void DiagnosticsTest::previousCrash()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, note);
    QFETCH(QString, code);
    QFETCH(QString, detail);

    QVERIFY(QDir().mkpath(logsFolder()));
    const QString notePath = logsFolder() + "/crash.txt";
    if (present) {
        QFile file(notePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(note);
    }

    ErrorReport::instance()->reportPreviousCrash(notePath);

    // The note is removed once it has been reported, so the next start does not report the same
    // crash again.
    QVERIFY(!QFile::exists(notePath));
    const QList<QByteArray> lines = diagnosticsLines();
    if (!present) {
        QVERIFY(lines.isEmpty());
        return;
    }
    QCOMPARE(lines.size(), 1);
    const QJsonObject record = withoutId(lines.constFirst());
    QCOMPARE(record.value("stage").toString(), QStringLiteral("studio_crash"));
    QCOMPARE(record.value("kind").toString(), QStringLiteral("runtime"));
    QCOMPARE(record.value("code").toString(), code);
    QCOMPARE(record.value("detail").toString(), detail);
}

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"
