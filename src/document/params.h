#pragma once

// The fixed clip parameter table, the new-project document. Pure: no project header.

#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QString>

namespace Studio {

// The 50 clip parameters with their default values.
QJsonObject defaultParams();

// Closed range [minimum, maximum] of every clip parameter. Built once, read-only
// afterwards and safe to read from any thread. A name not in it is no parameter.
const QMap<QString, QPair<double, double>>& paramRanges();

// The document a new project starts with.
QJsonObject defaultDocument();

} // namespace Studio
