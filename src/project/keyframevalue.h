#pragma once

// Sampling one clip parameter from its keyframes. Pure: no project header;
// safe on any thread.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace Studio {

// The value of parameter name of clip at a clip-local frame (fractions allowed):
// without keys the clip's "params" value, else fallback; with keys the first
// key's value at or before its frame, the last key's value at or after its
// frame, and in between the value eased with the LEFT key's easing and curve.
// The segment is found by binary search.
double paramValueAt(const QJsonObject& clip, const QString& name, double localFrame, double fallback);

// The same for a clip in the variant form QML hands over, read as if it had
// been converted with QJsonObject::fromVariantMap, but touching only the keys
// the search visits, so a long key list costs no conversion.
double paramValueAt(const QVariantMap& clip, const QString& name, double localFrame, double fallback);

} // namespace Studio
