/*
 * Sends messages through the studio's Qt message handler and checks what reaches disk: a plain log
 * with one stamped line per message, and a JSON-lines diagnostics file for critical messages. Each
 * test logs inside a HandlerScope block and reads the files after that block has closed, when Qt
 * Test's own handler is back in place. Before each test, init picks a log path in a new temporary
 * folder and deletes the logs folder, so line and record counts start from zero.
 */
#include "app/version.h"
#include "app/errorreport.h"
#include "app/logfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using namespace Studio;

namespace {

// Installs the studio's message handler for one test and restores Qt Test's.
class HandlerScope
{
public:
    explicit HandlerScope(const QString& logPath)
    {
        // The path is set before the handler goes in, so the first message already has its file.
        setLogPath(logPath);
        previous = qInstallMessageHandler(messageHandler);
    }
    ~HandlerScope()
    {
        // Undoes the constructor in reverse, so the studio's handler is never installed while the
        // path is empty. A failing check returns early from a test, and this still runs then.
        qInstallMessageHandler(previous);
        setLogPath(QString());
    }

private:
    QtMessageHandler previous = nullptr;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing diagnostics file counts as zero
    // records.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QRegularExpression& linePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}) (\d) (.*)$)"));
    return pattern;
}

QList<QByteArray> diagnosticsLines()
{
    QList<QByteArray> lines = readAll(logsFolder() + "/diagnostics.jsonl").split('\n');
    // Splitting after the last line end leaves an empty piece, and an absent file gives one empty
    // piece; with those removed, the size is the number of records.
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace

class LogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void writesOneLinePerMessage_data();
    void writesOneLinePerMessage();
    void formatsTheLine();
    void workerThreadWarning();
    void serialisesConcurrentMessages();
    void criticalBecomesRecord();
    void missingFolderDropsLines();

private:
    std::unique_ptr<QTemporaryDir> folder;
    QString logPath;
};

void LogTest::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vornhelm"));
    QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio"));
    QCoreApplication::setApplicationVersion(QStringLiteral(STUDIO_VERSION));
}

void LogTest::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    logPath = folder->filePath("studio.log");
    // The diagnostics file is read from here and not from the temporary folder, so a record from
    // an earlier test would otherwise be counted.
    QDir(logsFolder()).removeRecursively();
}

void LogTest::writesOneLinePerMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    // The digit is the QtMsgType value, which is why info is 4: 3 is QtFatalMsg, which ends the
    // process.
    QTest::newRow("debug") << int(QtDebugMsg) << "plain" << QByteArray(" 0 plain\r\n");
    QTest::newRow("warning") << int(QtWarningMsg) << "careful" << QByteArray(" 1 careful\r\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << "broken" << QByteArray(" 2 broken\r\n");
    QTest::newRow("info") << int(QtInfoMsg) << "note" << QByteArray(" 4 note\r\n");
    QTest::newRow("line breaks continue unstamped") << int(QtWarningMsg) << "first\nsecond"
                                                    << QByteArray(" 1 first\r\nsecond\r\n");
    QTest::newRow("UTF-8") << int(QtInfoMsg) << QString::fromUtf8("書き出し完了") << (" 4 " + QString::fromUtf8("書き出し完了").toUtf8() + "\r\n");
}

void LogTest::writesOneLinePerMessage()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    {
        HandlerScope scope(logPath);
        switch (QtMsgType(type)) {
        // Without noquote, QDebug would put the QString in quotation marks and escape its line
        // break.
        case QtDebugMsg: qDebug().noquote() << text; break;
        case QtWarningMsg: qWarning().noquote() << text; break;
        case QtCriticalMsg: qCritical().noquote() << text; break;
        case QtInfoMsg: qInfo().noquote() << text; break;
        default: QFAIL("no such case");
        }
    }
    const QByteArray log = readAll(logPath);
    // The stamp takes 23 characters (10 for the date, 1 for the T, 12 for the time with
    // milliseconds), so the rest starts at the space before the digit.
    QCOMPARE(log.mid(23), written);
}

void LogTest::formatsTheLine()
{
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    {
        HandlerScope scope(logPath);
        qWarning("stamped");
    }
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QByteArray log = readAll(logPath);
    QVERIFY(log.endsWith("\r\n"));
    const auto match = linePattern().match(QString::fromUtf8(log.chopped(2)));
    QVERIFY2(match.hasMatch(), log.constData());
    // The stamp carries no offset, so it is parsed as local time and compares directly with
    // currentDateTime.
    const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
    QVERIFY(stamp >= before && stamp <= after);
    QCOMPARE(match.captured(2), QStringLiteral("1"));
    QCOMPARE(match.captured(3), QStringLiteral("stamped"));
}

void LogTest::workerThreadWarning()
{
    {
        HandlerScope scope(logPath);
        QThread* worker = QThread::create([] { qWarning("from the worker"); });
        worker->start();
        // The thread must have ended before the delete, since destroying a running QThread is
        // fatal, and before the scope puts the old handler back.
        QVERIFY(worker->wait(5000));
        delete worker;
    }
    const QList<QByteArray> lines = readAll(logPath).split('\n');
    QCOMPARE(lines.size(), 2); // one line and the empty rest after its line end
    QVERIFY(lines.constFirst().endsWith(" 1 from the worker\r"));
}

void LogTest::serialisesConcurrentMessages()
{
    constexpr int threads = 8;
    constexpr int perThread = 200;
    {
        HandlerScope scope(logPath);
        // Declared after the scope, so the thread objects are destroyed before the handler is
        // restored.
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    qInfo("thread %d message %d %s", t, i, "padding padding padding padding padding");
            }));
            workers.back()->start();
        }
        for (auto& worker : workers)
            QVERIFY(worker->wait(20000));
    }

    QList<QByteArray> lines = readAll(logPath).split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), threads * perThread);
    QSet<QString> seen;
    for (const QByteArray& line : std::as_const(lines)) {
        QVERIFY(line.endsWith('\r'));
        const auto match = linePattern().match(QString::fromUtf8(line.chopped(1)));
        QVERIFY2(match.hasMatch(), line.constData());
        QCOMPARE(match.captured(2), QStringLiteral("4"));
        seen.insert(match.captured(3));
    }
    // Every text holds its own pair of thread and message number, so 8 × 200 = 1600 distinct texts
    // in 1600 lines mean that none was lost, doubled or mixed with another.
    QCOMPARE(seen.size(), threads * perThread);
}

void LogTest::criticalBecomesRecord()
{
    {
        HandlerScope scope(logPath);
        qCritical("decoder lost at /home/me/a.mp4");
        qCritical("decoder lost at /home/me/a.mp4");
        qWarning("only a warning");
    }
    QCOMPARE(readAll(logPath).count("\r\n"), 3);

    const QList<QByteArray> lines = diagnosticsLines();
    // Three log lines give one record: the repeated critical message is recorded once and the
    // warning not at all.
    QCOMPARE(lines.size(), 1);
    const QJsonObject record = QJsonDocument::fromJson(lines.constFirst()).object();
    QCOMPARE(record.value("stage").toString(), QStringLiteral("studio_ui"));
    QCOMPARE(record.value("kind").toString(), QStringLiteral("runtime"));
    QCOMPARE(record.value("code").toString(), QStringLiteral("qt_critical"));
    QCOMPARE(record.value("detail").toString(), QStringLiteral("decoder lost at [redacted]"));
    QVERIFY(!record.contains("status"));
}

void LogTest::missingFolderDropsLines()
{
    const QString missing = folder->filePath("gone/studio.log");
    {
        HandlerScope scope(missing);
        qWarning("nowhere to go");
        qCritical("still recorded");
    }
    QVERIFY(!QFile::exists(missing));
    // The log's folder is not created, yet the critical message still gets its record, because
    // that goes to the logs folder.
    QCOMPARE(diagnosticsLines().size(), 1);
}

QTEST_GUILESS_MAIN(LogTest)
#include "tst_log.moc"
