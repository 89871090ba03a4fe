#pragma once

// Operations of the published interface whose behaviour is not built yet log
// each call, with its arguments, and then give their failure value. Pure: no
// project header.

#include <QVariantList>

namespace Studio {

// Logs "not built yet: <operation> <arguments as compact JSON>" under the
// category "studio.pending".
void logPendingCall(const char* operation, const QVariantList& arguments = {});

} // namespace Studio
