#pragma once

// How a title clip is drawn: which drawing applies, the rich text of a
// character reveal (text animations, karaoke), the per-glyph motion, the glyph
// layout and the rectangles the compositor places around the text. Entries and
// samples come in the variant form QML hands over (the layer entry and the
// clip's sampled values). Pure: no project header, no font engine; the caller
// measures glyphs and hands in their advances.

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

namespace Studio {

// "textAlign" as the title uses it: 0 left, 2 right, anything else 1 (centre).
int titleAlignment(const QVariantMap& entry);

// Glyph motion: "textAnimation" has "in" or "out" among charRise, charPop and
// charDrop, or "textLoop" is present and not "none".
bool titleGlyphMotion(const QVariantMap& entry);
// The character reveal: no glyph motion, and the sample holds "textInType" or
// "textOutType", or the entry has "karaoke".
bool titleCharacterReveal(const QVariantMap& entry, const QVariantMap& values);

// The characters of a text (code points), one list per line; "\r\n", "\n" and
// "\r" end a line.
QVector<QStringList> titleLines(const QString& text);

// Alpha of each of n characters under the sample's in and out animation
// ("textInType"/"textInP", "textOutType"/"textOutP"); 1 without either.
QVector<double> revealAlphas(int n, const QVariantMap& values);
// Which of n characters the karaoke words highlight at a frame counted from
// the clip's start: each word [start, end, count] highlights its first
// ceil(count x elapsed share) characters.
QVector<bool> karaokeHighlights(const QVariantList& words, double local, int n);
// The title's text as rich text: one span per character with its colour and
// alpha, "<br>" per line break, markup characters escaped.
QString revealRichText(const QVariantMap& entry, const QVariantMap& values, double currentFrame);

// One glyph's motion at a frame: vertical shift in pixels, opacity, scale.
struct GlyphMotion {
    double dy = 0;
    double opacity = 1;
    double scale = 1;
};
// The motion of each of count glyphs (numbered across lines) at a timeline frame.
QVector<GlyphMotion> glyphMotions(const QVariantMap& entry, const QVariantMap& values, double currentFrame,
                                  double frameRate, int count);

// Where one glyph sits in the title, in the title's coordinates.
struct GlyphPlace {
    double x = 0;
    double y = 0;
    double width = 0;
};
// Lines of glyph advances laid out without wrapping inside a title of the
// given size: lines centred vertically, each aligned by `alignment` (as
// titleAlignment), letter spacing added after every glyph.
QVector<GlyphPlace> glyphLayout(const QVector<QVector<double>>& advances, double lineHeight, double width,
                                double height, int alignment, double letterSpacing);

// The rectangle around the laid-out text inside the title item (for the plate,
// the hit rectangle and the selection outline), with 12 and 8 pixels of room.
QRectF titleRectangle(const QRectF& title, double contentWidth, double contentHeight, int alignment);
// The plate: the title rectangle grown by max(0, platePadding - 12) across and
// 0.6 times that up and down.
QRectF plateRectangle(const QRectF& titleRectangle, double platePadding);
// Room for outlines and shadow, in pixels, from the sample.
double titleDecoration(const QVariantMap& values);
// Height of a title's content box from its text's laid-out height.
double titleContentHeight(double textHeight, double decoration);

} // namespace Studio
