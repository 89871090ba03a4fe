/*
 * Turns failure reports into compact JSON lines in a diagnostics file. The static report() finds
 * or makes the single recorder and hands the call to that object's thread, where record() checks,
 * redacts and filters it, queues the entry and calls flush(). The queue and the repeat table have
 * no lock of their own, so code that calls record(), flush() or reportPreviousCrash() directly
 * must already be on that thread.
 */
#include "app/errorreport.h"

#include "app/logfile.h"
#include "app/redact.h"
#include "app/updaterules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

namespace Studio {
namespace {

constexpr qsizetype kMaxCode = 60;
constexpr qint64 kRepeatWindowMs = 30000;
// Longer than the repeat window, so pruning cannot remove a time that still holds back a repeat.
constexpr qint64 kForgetAfterMs = 60000;
constexpr qsizetype kMaxPending = 20;
constexpr qint64 kRotateAbove = 2097152;
constexpr qint64 kMaxNoteBytes = 4096;

// Guards the making of the recorder. The QPointer turns null when the application object deletes
// its child, so a later application gets a new one.
QMutex instanceMutex;
QPointer<ErrorReport> recorder;

// The accepted stage names. record() silently drops a report with another one, so a new stage has
// to be added here.
const QStringList& stages()
{
    static const QStringList list = {
        QStringLiteral("studio_export"), QStringLiteral("studio_media"),   QStringLiteral("studio_audio"),
        QStringLiteral("studio_tracking"), QStringLiteral("studio_agent"), QStringLiteral("studio_bridge"),
        QStringLiteral("studio_update"), QStringLiteral("studio_project"), QStringLiteral("studio_ui"),
        QStringLiteral("studio_crash"),
    };
    return list;
}

const QStringList& kinds()
{
    static const QStringList list = {QStringLiteral("http"), QStringLiteral("connection"), QStringLiteral("runtime"),
                                     QStringLiteral("operation"), QStringLiteral("timeout")};
    return list;
}

QString randomId()
{
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

// The first limit bytes of bytes, without a UTF-8 sequence cut in half at the end.
QByteArray utf8Prefix(const QByteArray& bytes, qsizetype limit)
{
    if (bytes.size() <= limit)
        return bytes;
    qsizetype end = limit;
    // Steps back from the last byte kept to the start of its character and drops that character if
    // it runs past the limit. With a limit of 4096, a three-byte character starting at 4095 would
    // end at 4098, so the cut moves to 4095; one starting at 4093 ends exactly at 4096 and stays.
    qsizetype lead = end - 1;
    while (lead > 0 && (quint8(bytes.at(lead)) & 0xC0) == 0x80 && end - lead < 4)
        --lead;
    const quint8 first = quint8(bytes.at(lead));
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead + length > end)
        end = lead;
    return bytes.left(end);
}

} // namespace

ErrorReport::ErrorReport()
    : now([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

ErrorReport::~ErrorReport() = default;

ErrorReport* ErrorReport::instance()
{
    QMutexLocker lock(&instanceMutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!recorder && app) {
        // Made without a parent on the calling thread, then handed over: a
        // parent on another thread could not be set at construction.
        auto* made = new ErrorReport;
        // The move comes first: Qt does not move an object that has a parent, and parent and child
        // must share a thread.
        made->moveToThread(app->thread());
        made->setParent(app);
        recorder = made;
    }
    return app ? recorder.data() : nullptr;
}

void ErrorReport::report(const QString& stage, const QString& kind, const QString& code, const QString& detail,
                         int status)
{
    ErrorReport* target = instance();
    if (!target)
        return;
    if (QThread::currentThread() == target->thread()) {
        target->record(stage, kind, code, detail, status);
        return;
    }
    // The texts are captured by value, because the caller's references may be gone when the queued
    // call runs.
    QMetaObject::invokeMethod(
        target, [target, stage, kind, code, detail, status] { target->record(stage, kind, code, detail, status); },
        Qt::QueuedConnection);
}

QString ErrorReport::redact(const QString& text)
{
    return redactDiagnosticText(text);
}

void ErrorReport::setClock(std::function<qint64()> clock)
{
    now = std::move(clock);
}

void ErrorReport::record(const QString& stage, const QString& kind, const QString& code, const QString& detail,
                         int status)
{
    const QString version = QCoreApplication::applicationVersion();
    if (!stages().contains(stage) || !kinds().contains(kind) || !isVersionText(version))
        return;

    // Redacted before it is cut: a 60-character key starting at position 30 would otherwise shrink
    // to 30 characters and no longer match the pattern for long runs.
    const QString cleanCode = redact(code).left(kMaxCode);
    const QString cleanDetail = redact(detail);
    const int cleanStatus = status >= 0 && status <= 599 ? status : 0;

    const qint64 time = now();
    const QString key = stage + u'\n' + kind + u'\n' + cleanCode + u'\n' + cleanDetail + u'\n'
                        + QString::number(cleanStatus);
    const auto seen = lastSeen.constFind(key);
    // A dropped repeat does not renew the stored time, so a steady failure is still recorded at
    // intervals: after one at 0 ms, a repeat at 29999 is dropped and one at 30000 is written.
    if (seen != lastSeen.constEnd() && time - *seen < kRepeatWindowMs)
        return;

    for (auto it = lastSeen.begin(); it != lastSeen.end();) {
        if (it.value() < time - kForgetAfterMs)
            it = lastSeen.erase(it);
        else
            ++it;
    }
    lastSeen.insert(key, time);

    QJsonObject entry{{"id", randomId()}, {"version", version}, {"stage", stage}, {"kind", kind}};
    if (!cleanCode.isEmpty())
        entry.insert(QStringLiteral("code"), cleanCode);
    if (!cleanDetail.isEmpty())
        entry.insert(QStringLiteral("detail"), cleanDetail);
    if (cleanStatus != 0)
        entry.insert(QStringLiteral("status"), cleanStatus);

    pending.append(entry);
    while (pending.size() > kMaxPending)
        pending.removeFirst();
    flush();
}

void ErrorReport::flush()
{
    const QString folder = logsFolder();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/diagnostics.jsonl");
    if (QFileInfo(path).size() > kRotateAbove) {
        // One older file is kept. It is removed first because QFile::rename() does not overwrite.
        const QString previous = path + QStringLiteral(".previous");
        QFile::remove(previous);
        QFile::rename(path, previous);
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    for (const QJsonObject& entry : std::as_const(pending))
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    pending.clear();
}

void ErrorReport::reportPreviousCrash(const QString& notePath)
{
    QFile note(notePath);
    if (!note.exists())
        return;

    // A note longer than the read limit keeps its beginning: a fatal message of
    // 2000 characters can take up to three times as many bytes.
    QString text;
    // The extra byte shows utf8Prefix() that the note is longer than the limit; with exactly 4096
    // bytes read, it would return a split last character unchanged.
    if (note.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(utf8Prefix(note.read(kMaxNoteBytes + 1), kMaxNoteBytes)).trimmed();
    note.close();
    // Deleted even if it could not be read, so one crash is not reported at every start.
    note.remove();

    const QString code = text.startsWith(QStringLiteral("fatal")) ? QStringLiteral("fatal")
                                                                  : QStringLiteral("exception");
    record(QStringLiteral("studio_crash"), QStringLiteral("runtime"), code,
           QStringLiteral("前回のStudioが異常終了しました。") + text, 0);
}

} // namespace Studio
