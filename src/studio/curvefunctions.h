#pragma once

#include <QObject>
#include <QVariantList>

namespace Studio {

// The grade's tone curve (media/cubelut.h) for the curves editor's QML, as the
// singleton "Curves" of "Studio.Compositor", so that the editor draws exactly
// the curve the renderer applies. Points are [x, y] lists; they are read as
// the renderer reads a saved channel (four decimals, then parseCurvePoints), so
// anything it would not take is drawn as the identity it renders.
class CurveFunctions : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE double evaluate(const QVariantList& points, double x) const;
    // The curve at count evenly spaced x from 0 to 1 (at least two).
    Q_INVOKABLE QVariantList sample(const QVariantList& points, int count) const;
};

} // namespace Studio
