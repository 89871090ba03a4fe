#pragma once

// Sampling clip parameters from their keyframes. Pure: no project header; safe
// on any thread.

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Studio {

// The value of parameter name of clip at a clip-local frame (fractions allowed):
// without keys the clip's "params" value, else fallback; with keys the first
// key's value at or before its frame, the last key's value at or after its
// frame, a key's value on its own frame, and in between the value eased with
// the LEFT key's easing and curve. The segment is found by binary search.
double paramValueAt(const QJsonObject& clip, const QString& name, double localFrame, double fallback);

// The same for a clip in the variant form QML hands over, read as if it had
// been converted with QJsonObject::fromVariantMap, but touching only the keys
// the search visits, so a long key list costs no conversion.
double paramValueAt(const QVariantMap& clip, const QString& name, double localFrame, double fallback);

// paramValueAt for many parameters of one clip: finds the clip's "keyframes"
// and "params" once instead of once per parameter.
class ClipParameters
{
public:
    explicit ClipParameters(const QJsonObject& clip);
    explicit ClipParameters(const QVariantMap& clip);

    double valueAt(const QString& name, double localFrame, double fallback) const;

private:
    bool variantForm = false;
    QJsonObject keyframes;
    QJsonObject params;
    QVariant variantKeyframes;
    QVariant variantParams;
};

} // namespace Studio
