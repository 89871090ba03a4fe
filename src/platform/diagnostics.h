#pragma once

// The way down to the diagnostics recorder for code on every floor. The
// application installs the recorder at start-up; until then, and in programs
// that install none, a report goes nowhere. Safe from any thread.

#include <QString>

namespace Studio::platform {

using DiagnosticsSink = void (*)(const QString& stage, const QString& kind, const QString& code,
                                 const QString& detail, int status);

void setDiagnosticsSink(DiagnosticsSink sink);

// One failure record: which part of the program (stage), what kind of failure,
// a short code and a detail text; status is a protocol status or 0.
void reportDiagnostic(const QString& stage, const QString& kind, const QString& code, const QString& detail,
                      int status = 0);

} // namespace Studio::platform
