/*
 * Keeps one process-wide sink in an atomic pointer, and reports call it directly on the reporting
 * thread.
 */
#include "platform/diagnostics.h"

#include <atomic>

namespace Studio::platform {
namespace {

std::atomic<DiagnosticsSink> installed{nullptr};

} // namespace

void setDiagnosticsSink(DiagnosticsSink sink)
{
    installed.store(sink);
}

void reportDiagnostic(const QString& stage, const QString& kind, const QString& code, const QString& detail,
                      int status)
{
    // Loaded once, so a concurrent reset to null cannot fall between test and call.
    if (const DiagnosticsSink sink = installed.load())
        sink(stage, kind, code, detail, status);
}

} // namespace Studio::platform
