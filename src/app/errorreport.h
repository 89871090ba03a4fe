#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace Studio {

// The process-wide diagnostics recorder: one scrubbed JSON line per failure in
// "diagnostics.jsonl" beside the log. Any code on any thread records through
// report(); it never fails towards its caller.
//
// The message handler calls report() while it holds the log lock, so nothing
// here may log through Qt's logging.
class ErrorReport : public QObject
{
    Q_OBJECT
public:
    ~ErrorReport() override;

    // Records on the recorder's thread: at once when called there, otherwise
    // through a queued call. Dropped when there is no application object.
    static void report(const QString& stage, const QString& kind, const QString& code, const QString& detail,
                       int status);

    // The recorder, made on first use as a child of the application object;
    // null while there is no application object.
    static ErrorReport* instance();

    // Scrubs a code or detail text (see redactDiagnosticText).
    static QString redact(const QString& text);

    // Validates, redacts, drops repeats of the last 30 s, queues and writes.
    void record(const QString& stage, const QString& kind, const QString& code, const QString& detail, int status);

    // Writes the waiting records; they keep waiting while the file cannot be opened.
    void flush();

    // Turns the crash note of the previous run into a record and deletes it.
    void reportPreviousCrash(const QString& notePath);

    // The clock for the repeat rule, in milliseconds since the epoch.
    void setClock(std::function<qint64()> clock);

private:
    ErrorReport();

    QList<QJsonObject> pending;
    QHash<QString, qint64> lastSeen;
    std::function<qint64()> now;
};

} // namespace Studio
