/*
 * Adapts the shared title helpers to the variant types QML can pass and receive. Most calls
 * forward their arguments unchanged; the ones that deal in lists convert between nested variant
 * lists and typed containers, copying on the way. No call stores anything, so the order of calls
 * is free and the caller carries results from one to the next. The nested shape that lines
 * returns, one list per text line, is also the shape layout expects for its advances.
 */
#include "studio/titlefunctions.h"

#include "document/titlelayout.h"

namespace Studio {

int TitleFunctions::alignment(const QVariantMap& entry) const
{
    return titleAlignment(entry);
}

bool TitleFunctions::glyphMotion(const QVariantMap& entry) const
{
    return titleGlyphMotion(entry);
}

bool TitleFunctions::characterReveal(const QVariantMap& entry, const QVariantMap& values) const
{
    return titleCharacterReveal(entry, values);
}

QString TitleFunctions::revealText(const QVariantMap& entry, const QVariantMap& values, double currentFrame) const
{
    return revealRichText(entry, values, currentFrame);
}

QVariantList TitleFunctions::lines(const QString& text) const
{
    QVariantList result;
    for (const QStringList& line : titleLines(text)) {
        QVariantList characters;
        for (const QString& character : line)
            characters.append(character);
        // The explicit QVariant keeps the line as one nested element. Appending the bare list
        // would pick the overload that splices its items in, so two lines "ab" and "c" would come
        // out as a, b, c instead of [a, b], [c].
        result.append(QVariant(characters));
    }
    return result;
}

QVariantList TitleFunctions::layout(const QVariantList& advances, double lineHeight, double width, double height,
                                    int alignment, double letterSpacing) const
{
    QVector<QVector<double>> lineAdvances;
    for (const QVariant& line : advances) {
        QVector<double> widths;
        // An element that is no list yields no widths, and a value that is no number counts as 0.
        // The line is appended even when empty, so later lines keep their index.
        for (const QVariant& advance : line.toList())
            widths.append(advance.toDouble());
        lineAdvances.append(widths);
    }
    QVariantList result;
    // The result is flat: places follow one another in the order glyphLayout gives them, without
    // the nesting of the input.
    for (const GlyphPlace& place : glyphLayout(lineAdvances, lineHeight, width, height, alignment, letterSpacing))
        result.append(QVariantMap{{"x", place.x}, {"y", place.y}, {"width", place.width}});
    return result;
}

QVariantList TitleFunctions::motions(const QVariantMap& entry, const QVariantMap& values, double currentFrame,
                                     double frameRate, int count) const
{
    QVariantList result;
    for (const GlyphMotion& motion : glyphMotions(entry, values, currentFrame, frameRate, count))
        result.append(QVariantMap{{"dy", motion.dy}, {"opacity", motion.opacity}, {"scale", motion.scale}});
    return result;
}

QRectF TitleFunctions::titleRect(const QRectF& title, double contentWidth, double contentHeight, int alignment) const
{
    return titleRectangle(title, contentWidth, contentHeight, alignment);
}

QRectF TitleFunctions::plateRect(const QRectF& titleRect, double platePadding) const
{
    return plateRectangle(titleRect, platePadding);
}

double TitleFunctions::decoration(const QVariantMap& values) const
{
    return titleDecoration(values);
}

double TitleFunctions::contentHeight(double textHeight, double decoration) const
{
    return titleContentHeight(textHeight, decoration);
}

} // namespace Studio
