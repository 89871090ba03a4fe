#include "app/errorreport.h"

namespace Studio {

void ErrorReport::report(const QString&, const QString&, const QString&, const QString&, int)
{
    // pending: redaction, de-duplication and the diagnostics file
}

} // namespace Studio
