#pragma once

#include <QObject>
#include <QString>

namespace Studio {

// The process-wide diagnostics recorder: one scrubbed JSON line per failure in
// "diagnostics.jsonl" beside the log. Any code on any thread records through
// report(); it never fails towards its caller.
class ErrorReport : public QObject
{
    Q_OBJECT
public:
    static void report(const QString& stage, const QString& kind, const QString& code, const QString& detail,
                       int status);
};

} // namespace Studio
