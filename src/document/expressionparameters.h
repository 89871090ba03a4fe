#pragma once

// Which clip parameters accept an expression. Pure: no project header.

#include <QString>
#include <QStringList>

namespace Studio {

// True for the 44 expression-capable clip parameters (every clip parameter but
// the six audio ones), compared with letter case.
bool isExpressionParameter(const QString& name);

// The same 44 names in the order the expression dialog lists them.
const QStringList& expressionParameters();

} // namespace Studio
