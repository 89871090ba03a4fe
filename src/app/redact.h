#pragma once

#include <QString>

namespace Studio {

// Scrubs a diagnostics text: addresses, credentials and tokens, data URIs, file
// paths and long base64 runs become "[redacted]"; control characters other than
// line feed and tab are removed; more than 1500 characters are cut to 1500 and "…".
QString redactDiagnosticText(const QString& text);

} // namespace Studio
