/*
 * Makes a helper program crash on purpose and checks the note it leaves behind, then starts the
 * real editor to see such a note turned into a diagnostics record. The crashes happen in child
 * processes, so the test survives them and can read exit status, output and files afterwards. Each
 * test gets a new temporary folder, so a note found there comes from its own run.
 */
#include "app/version.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that is missing or cannot be opened reads as empty, so a caller can poll for a file that
// does not exist yet.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Run {
    QProcess::ExitStatus status = QProcess::NormalExit;
    QByteArray output;
};

Run runHelper(const QStringList& arguments)
{
    QProcess helper;
    helper.start(QStringLiteral(CRASH_HELPER), arguments);
    if (!helper.waitForFinished(10000)) {
        helper.kill();
        // Waits once more so that the killed process has really ended before its status and output
        // are read.
        helper.waitForFinished();
    }
    return {helper.exitStatus(), helper.readAllStandardOutput()};
}

} // namespace

class CrashTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void faultLeavesNote();
    void faultOutsideAnyModule();
    void fatalMessageLeavesNote();
    void fatalMessageInWorkerLeavesNone();
    void crashAfterFatalNoteKeepsIt();
    void nextStartRecordsAndDeletesNote();

private:
    std::unique_ptr<QTemporaryDir> home;
    QString notePath;
};

void CrashTest::init()
{
    // Replacing the pointer deletes the folder of the previous test with all its files.
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    notePath = home->filePath("crash.txt");
}

void CrashTest::faultLeavesNote()
{
    const Run run = runHelper({"segv", notePath});
    QCOMPARE(run.status, QProcess::CrashExit);

    // The helper prints where crashHere() starts, in hex, for comparison with the place named in
    // the note.
    const QRegularExpression offsetLine(QStringLiteral(R"(crashHere ([0-9a-f]+))"));
    const auto reported = offsetLine.match(QString::fromLatin1(run.output));
    QVERIFY2(reported.hasMatch(), run.output.constData());
    const quint64 function = reported.captured(1).toULongLong(nullptr, 16);

    const QString note = QString::fromUtf8(readAll(notePath));
    // 0x0B is 11, the number of SIGSEGV on Linux.
    const QRegularExpression form(QStringLiteral(R"(^exception 0x0000000B at studio-crash-helper\+0x([0-9A-F]+)$)"));
    const auto match = form.match(note);
    QVERIFY2(match.hasMatch(), qPrintable(note));
    // The faulting instruction lies a few bytes into crashHere().
    const quint64 offset = match.captured(1).toULongLong(nullptr, 16);
    // For a function at 0x1200 the accepted offsets are 0x1200 to 0x123F. The exact instruction
    // depends on the compiler, so only the range is fixed.
    QVERIFY2(offset >= function && offset < function + 64, qPrintable(note));
}

void CrashTest::faultOutsideAnyModule()
{
    QCOMPARE(runHelper({"wild-call", notePath}).status, QProcess::CrashExit);
    QCOMPARE(readAll(notePath), QByteArray("exception 0x0000000B at unknown+0x10"));
}

void CrashTest::fatalMessageLeavesNote()
{
    QCOMPARE(runHelper({"fatal", notePath, "5000"}).status, QProcess::CrashExit);
    const QString note = QString::fromUtf8(readAll(notePath));
    QCOMPARE(note.size(), 2000);
    // The long message is cut so that the whole note has 2000 characters: 6 for "fatal " and 1994
    // for the text.
    QCOMPARE(note, QStringLiteral("fatal ") + QString(1994, u'x'));
}

void CrashTest::fatalMessageInWorkerLeavesNone()
{
    const QString log = home->filePath("studio.log");
    QCOMPARE(runHelper({"fatal-worker", log}).status, QProcess::CrashExit);
    QVERIFY(readAll(log).endsWith(" 3 worker gives up\r\n"));
    // The folder listing shows that the worker wrote its log and no crash note beside it.
    QCOMPARE(QDir(home->path()).entryList(QDir::Files), QStringList{"studio.log"});
}

void CrashTest::crashAfterFatalNoteKeepsIt()
{
    QCOMPARE(runHelper({"fatal-then-segv", notePath}).status, QProcess::CrashExit);
    // The first note stays. The later fault must not replace the message that tells why the
    // program was going down.
    QCOMPARE(readAll(notePath), QByteArray("fatal first"));
}

void CrashTest::nextStartRecordsAndDeletesNote()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables move the editor's data, settings and cache into the temporary folder, so the
    // user's own files stay untouched. The logs path below must match what the editor derives from
    // them.
    environment.insert("XDG_DATA_HOME", home->filePath("data"));
    environment.insert("XDG_CONFIG_HOME", home->filePath("config"));
    environment.insert("XDG_CACHE_HOME", home->filePath("cache"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    const QString logs = home->filePath("data/Vornhelm/VornhelmStudio/logs");
    QVERIFY(QDir().mkpath(logs));
    const QString editorNote = logs + "/crash.txt";

    QCOMPARE(runHelper({"segv", editorNote}).status, QProcess::CrashExit);
    const QByteArray note = readAll(editorNote);
    QVERIFY(note.startsWith("exception 0x0000000B at studio-crash-helper+0x"));

    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.start(QStringLiteral(STUDIO_EXECUTABLE), {});
    QVERIFY(editor.waitForStarted());
    const QString diagnostics = logs + "/diagnostics.jsonl";
    // The final line break shows that the record is complete. The editor would keep running, so it
    // is killed only after that.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(diagnostics).endsWith('\n'), 10000);
    editor.kill();
    editor.waitForFinished();

    QVERIFY(!QFile::exists(editorNote));
    const QList<QByteArray> lines = readAll(diagnostics).split('\n');
    // One record with its line break splits into two parts, the second of them empty. A record
    // written twice would give three.
    QCOMPARE(lines.size(), 2);
    const QJsonObject record = QJsonDocument::fromJson(lines.constFirst()).object();
    QCOMPARE(record.value("stage").toString(), QStringLiteral("studio_crash"));
    QCOMPARE(record.value("kind").toString(), QStringLiteral("runtime"));
    QCOMPARE(record.value("code").toString(), QStringLiteral("exception"));
    QCOMPARE(record.value("detail").toString(),
             QStringLiteral("前回のStudioが異常終了しました。") + QString::fromUtf8(note));
    QCOMPARE(record.value("version").toString(), QStringLiteral(STUDIO_VERSION));
}

QTEST_GUILESS_MAIN(CrashTest)
#include "tst_crash.moc"
