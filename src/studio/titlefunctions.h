#pragma once

#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

// The title functions of the document floor (document/titlelayout.h) for the
// compositor's QML, as the singleton "Titles" of "Studio.Compositor". Entries
// and samples are the layer's clipData and values.
class TitleFunctions : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE int alignment(const QVariantMap& entry) const;
    Q_INVOKABLE bool glyphMotion(const QVariantMap& entry) const;
    Q_INVOKABLE bool characterReveal(const QVariantMap& entry, const QVariantMap& values) const;
    Q_INVOKABLE QString revealText(const QVariantMap& entry, const QVariantMap& values, double currentFrame) const;
    // The characters of each line, as lists of texts.
    Q_INVOKABLE QVariantList lines(const QString& text) const;
    // {x, y, width} per glyph from lines of advances.
    Q_INVOKABLE QVariantList layout(const QVariantList& advances, double lineHeight, double width, double height,
                                    int alignment, double letterSpacing) const;
    // {dy, opacity, scale} per glyph.
    Q_INVOKABLE QVariantList motions(const QVariantMap& entry, const QVariantMap& values, double currentFrame,
                                     double frameRate, int count) const;
    Q_INVOKABLE QRectF titleRect(const QRectF& title, double contentWidth, double contentHeight, int alignment) const;
    Q_INVOKABLE QRectF plateRect(const QRectF& titleRect, double platePadding) const;
    Q_INVOKABLE double decoration(const QVariantMap& values) const;
    Q_INVOKABLE double contentHeight(double textHeight, double decoration) const;
};

} // namespace Studio
