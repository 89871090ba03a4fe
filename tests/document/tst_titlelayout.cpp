// The title functions the compositor draws with: which drawing applies, the
// character reveal's rich text, typewriter and karaoke, the glyph motion, the
// glyph layout and the rectangles around a title.

#include "document/titlelayout.h"

#include <QTest>

#include <cmath>

using namespace Studio;

Q_DECLARE_METATYPE(QVector<double>)
Q_DECLARE_METATYPE(QVector<bool>)

namespace {

// Builds the rich text expected for one character, which the caller passes already escaped. The
// two-argument arg() fills both places in one pass, so a percent sign in the character is not
// taken for another placeholder.
QString span(const QString& rgba, const QString& character)
{
    return QStringLiteral("<span style=\"color:rgba(%1)\">%2</span>").arg(rgba, character);
}

// The second bound lets a caller ask for more lit characters than there are without writing past
// the end.
QVector<bool> firstLit(int lit, int n)
{
    QVector<bool> result(n, false);
    for (int i = 0; i < lit && i < n; ++i)
        result[i] = true;
    return result;
}

} // namespace

// Qt Test runs each slot once per row of the table filled by the slot with the same name plus
// _data. In these tables, entry holds the clip's own settings, while values holds what was sampled
// for the frame, such as the progress of a text animation.
class TestTitleLayout : public QObject
{
    Q_OBJECT

private slots:
    void drawing_data();
    void drawing();
    void lines_data();
    void lines();
    void revealText_data();
    void revealText();
    void alphas_data();
    void alphas();
    void karaoke_data();
    void karaoke();
    void glyphMotion_data();
    void glyphMotion();
    void layout_data();
    void layout();
    void rectangles_data();
    void rectangles();
    void plate_data();
    void plate();
    void contentHeight_data();
    void contentHeight();
};

void TestTitleLayout::drawing_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QVariantMap>("values");
    // The two flags name different ways to draw and no row sets both; with both false the title is
    // drawn as plain text.
    QTest::addColumn<bool>("glyphMotion");
    QTest::addColumn<bool>("reveal");

    const QVariantMap none;
    const QVariantMap fading{{"textInType", "charFade"}, {"textInP", 0.5}};
    const auto animation = [](const char* in, const char* out) {
        return QVariantMap{{"textAnimation", QVariantMap{{"in", in}, {"out", out}}}};
    };
    QTest::newRow("plain") << QVariantMap{{"text", "a"}} << none << false << false;
    QTest::newRow("charRise in") << animation("charRise", "none") << none << true << false;
    QTest::newRow("charDrop out") << animation("fade", "charDrop") << none << true << false;
    // Glyph motion wins: the sampled values alone would ask for a character reveal, but the
    // charPop setting rules it out.
    QTest::newRow("charPop in, reveal values") << animation("charPop", "none") << fading << true << false;
    QTest::newRow("wave loop") << QVariantMap{{"textLoop", "wave"}} << none << true << false;
    QTest::newRow("loop none") << QVariantMap{{"textLoop", "none"}} << none << false << false;
    QTest::newRow("charFade running") << animation("charFade", "none") << fading << false << true;
    // The setting is not enough for a reveal. Once the sampled values no longer carry a
    // textInType, the title goes back to plain drawing.
    QTest::newRow("charFade over") << animation("charFade", "none") << none << false << false;
    // The opposite case: sampled values start a reveal although the entry has no animation
    // setting.
    QTest::newRow("out running") << QVariantMap{} << QVariantMap{{"textOutType", "typewriter"}} << false << true;
    // The presence of the karaoke map counts, even when it is empty.
    QTest::newRow("karaoke") << QVariantMap{{"karaoke", QVariantMap{}}} << none << false << true;
    // Any moving loop takes the title away from the karaoke reveal.
    QTest::newRow("karaoke with a loop") << QVariantMap{{"karaoke", QVariantMap{}}, {"textLoop", "shake"}} << none
                                         << true << false;
}

void TestTitleLayout::drawing()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QVariantMap, values);
    QFETCH(bool, glyphMotion);
    QFETCH(bool, reveal);
    // Motion is decided from the entry alone, so it stays the same for the whole clip, while the
    // reveal can change from frame to frame with the sampled values.
    QCOMPARE(titleGlyphMotion(entry), glyphMotion);
    QCOMPARE(titleCharacterReveal(entry, values), reveal);
}

void TestTitleLayout::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<QStringList>>("lines");

    // Empty text is one line without characters, not zero lines.
    QTest::newRow("empty") << QString() << QVector<QStringList>{{}};
    QTest::newRow("one line") << "ab" << QVector<QStringList>{{"a", "b"}};
    // The CR LF pair is a single break, so no empty line appears between a and b.
    QTest::newRow("three breaks") << "a\r\nb\nc\rd" << QVector<QStringList>{{"a"}, {"b"}, {"c"}, {"d"}};
    QTest::newRow("empty line") << "a\n\nb" << QVector<QStringList>{{"a"}, {}, {"b"}};
    // QString stores this character as two UTF-16 units. They must stay together, or the reveal
    // would colour half a character.
    QTest::newRow("a character beyond 16 bits") << QString::fromUtf8("x\xF0\x9D\x92\x9Cy")
                                                << QVector<QStringList>{
                                                       {"x", QString::fromUtf8("\xF0\x9D\x92\x9C"), "y"}};
}

void TestTitleLayout::lines()
{
    QFETCH(QString, text);
    QFETCH(QVector<QStringList>, lines);
    QCOMPARE(titleLines(text), lines);
}

void TestTitleLayout::revealText_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<double>("frame");
    QTest::addColumn<QString>("rich");

    const QString white = QStringLiteral("255,255,255,1.000");
    // Progress 1 makes all characters opaque, so these rows test only the markup.
    const QVariantMap shown{{"textInType", "charFade"}, {"textInP", 1.0}};
    // The text is split first and escaped afterwards: the entity for the ampersand stays whole
    // inside one span and counts as one character.
    QTest::newRow("ampersand in three spans")
        << QVariantMap{{"text", "a&b"}} << shown << 0.0 << span(white, "a") + span(white, "&amp;") + span(white, "b");
    QTest::newRow("markup escaped")
        << QVariantMap{{"text", "<i\">"}} << shown << 0.0
        << span(white, "&lt;") + span(white, "i") + span(white, "&quot;") + span(white, "&gt;");
    // A break is written between the spans and gets no span of its own.
    QTest::newRow("line break") << QVariantMap{{"text", "a\nb"}} << shown << 0.0
                                << span(white, "a") + "<br>" + span(white, "b");
    // two characters, a front one character wide: the second is half in
    QTest::newRow("half in, three decimals")
        << QVariantMap{{"text", "ab"}, {"color", "#ff8000"}} << QVariantMap{{"textInType", "charFade"}, {"textInP", 0.5}}
        << 0.0 << span("255,128,0,1.000", "a") + span("255,128,0,0.500", "b");
    // Eight-digit colours put alpha first: 80 hex is 128, and 128 / 255 = 0.502. The remaining
    // digits are 16, 32 and 48.
    QTest::newRow("the colour's own alpha")
        << QVariantMap{{"text", "a"}, {"color", "#80102030"}} << shown << 0.0 << span("16,32,48,0.502", "a");
    // A word is start frame, end frame and character count. Frame 105 is local 5, halfway from 0
    // to 10, so 2 of the 4 characters take the highlight.
    QTest::newRow("karaoke highlight from the clip's start")
        << QVariantMap{{"text", "abcd"}, {"start", 100},
                       {"karaoke", QVariantMap{{"color", "#00ff00"}, {"words", QVariantList{QVariantList{0, 10, 4}}}}}}
        << QVariantMap{} << 105.0
        << span("0,255,0,1.000", "a") + span("0,255,0,1.000", "b") + span(white, "c") + span(white, "d");
    // The word covers one character only; b belongs to no word and keeps the text colour however
    // late the frame is.
    QTest::newRow("karaoke default highlight")
        << QVariantMap{{"text", "ab"}, {"karaoke", QVariantMap{{"words", QVariantList{QVariantList{0, 1, 1}}}}}}
        << QVariantMap{} << 5.0 << span("255,216,74,1.000", "a") + span(white, "b");
}

void TestTitleLayout::revealText()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QVariantMap, values);
    QFETCH(double, frame);
    QFETCH(QString, rich);
    QCOMPARE(revealRichText(entry, values, frame), rich);
}

void TestTitleLayout::alphas_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QVector<double>>("alphas");

    // Both typewriter rows expect this: at 0.5, five of ten characters are visible. Characters are
    // either fully on or fully off, unlike in charFade.
    const QVector<double> firstFive{1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    QTest::newRow("no animation") << 3 << QVariantMap{} << QVector<double>{1, 1, 1};
    QTest::newRow("typewriter in at 0.5") << 10 << QVariantMap{{"textInType", "typewriter"}, {"textInP", 0.5}}
                                          << firstFive;
    // For an out animation, textOutP is the share still shown, running down towards 0, so the text
    // disappears from its end.
    QTest::newRow("typewriter out at 0.5") << 10 << QVariantMap{{"textOutType", "typewriter"}, {"textOutP", 0.5}}
                                           << firstFive;
    QTest::newRow("typewriter in at 0") << 4 << QVariantMap{{"textInType", "typewriter"}, {"textInP", 0.0}}
                                        << QVector<double>{0, 0, 0, 0};
    // ten characters, a front of three: 13 p - i over 3
    QTest::newRow("charFade in") << 10 << QVariantMap{{"textInType", "charFade"}, {"textInP", 0.5}}
                                 << QVector<double>{1, 1, 1, 1, 2.5 / 3, 1.5 / 3, 0.5 / 3, 0, 0, 0};
    // Two characters have a front one wide, so each factor is 3 p - i, limited to 0 and 1. In
    // gives 1 and 0.5, out gives 0.75 and 0, and the products are 0.75 and 0.
    QTest::newRow("in and out multiply")
        << 2 << QVariantMap{{"textInType", "charFade"}, {"textInP", 0.5}, {"textOutType", "charFade"}, {"textOutP", 0.25}}
        << QVector<double>{0.75, 0};
}

void TestTitleLayout::alphas()
{
    QFETCH(int, n);
    QFETCH(QVariantMap, values);
    QFETCH(QVector<double>, alphas);
    const QVector<double> got = revealAlphas(n, values);
    // The sizes are compared first so that the loop cannot index past the expected list.
    QCOMPARE(got.size(), alphas.size());
    // An absolute tolerance suits thirds, and also the zeros, where the relative comparison that
    // QCOMPARE uses on doubles allows no rounding error at all.
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(got.at(i) - alphas.at(i)) < 1e-9, qPrintable(QStringLiteral("character %1: %2").arg(i).arg(got.at(i))));
}

void TestTitleLayout::karaoke_data()
{
    QTest::addColumn<QVariantList>("words");
    QTest::addColumn<double>("local");
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<bool>>("lit");

    // One word of four characters, sung from frame 0 to frame 10.
    const QVariantList one{QVariantList{0, 10, 4}};
    QTest::newRow("before the word") << one << -1.0 << 4 << firstLit(0, 4);
    // Nothing is lit on the start frame itself, because no part of the word has passed.
    QTest::newRow("word start") << one << 0.0 << 4 << firstLit(0, 4);
    QTest::newRow("frame 5 of 10") << one << 5.0 << 4 << firstLit(2, 4);
    QTest::newRow("frame 10") << one << 10.0 << 4 << firstLit(4, 4);
    // 4 * 1 / 10 = 0.4 is rounded up, so the first character lights as soon as the word is under
    // way.
    QTest::newRow("frame 1 rounds up") << one << 1.0 << 4 << firstLit(1, 4);
    const QVariantList two{QVariantList{0, 10, 2}, QVariantList{10, 20, 3}};
    // The first word is complete with 2 characters. The second is halfway, 3 * 0.5 = 1.5, rounded
    // up to 2, which makes 4 of 5.
    QVector<bool> secondStarted{true, true, true, true, false};
    QTest::newRow("second word running") << two << 15.0 << 5 << secondStarted;
    // The words cover 5 characters but the text has 3; the surplus is ignored and the result keeps
    // the length of the text.
    QTest::newRow("words beyond the text") << two << 20.0 << 3 << firstLit(3, 3);
    // Start and end coincide, so there is no duration to divide by; the word is lit completely
    // from its start frame.
    QTest::newRow("zero-length word") << QVariantList{QVariantList{5, 5, 2}} << 5.0 << 2 << firstLit(2, 2);
}

void TestTitleLayout::karaoke()
{
    QFETCH(QVariantList, words);
    QFETCH(double, local);
    QFETCH(int, n);
    QFETCH(QVector<bool>, lit);
    QCOMPARE(karaokeHighlights(words, local, n), lit);
}

void TestTitleLayout::glyphMotion_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<double>("frame");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("scale");

    // ten glyphs, a front of three characters; size 96 unless given
    const auto in = [](const char* type, double p) { return QVariantMap{{"textInType", type}, {"textInP", p}}; };
    // As with the reveal, textOutP is the share still shown, so in and out use the same curve.
    const auto out = [](const char* type, double p) { return QVariantMap{{"textOutType", type}, {"textOutP", p}}; };
    const QVariantMap entry;
    // Glyph 0 has (13 * 0.5 - 0) / 3, limited to 1, and so has arrived.
    QTest::newRow("charRise done") << entry << in("charRise", 0.5) << 0.0 << 0 << 0.0 << 1.0 << 1.0;
    // Glyph 5 is at (6.5 - 5) / 3 = 0.5. The remaining distance shrinks with the cube: 0.6 * 96 *
    // 0.5 * 0.5 * 0.5 = 7.2, while the opacity follows the progress directly.
    QTest::newRow("charRise half") << entry << in("charRise", 0.5) << 0.0 << 5 << 7.2 << 0.5 << 1.0;
    // The front has not reached glyph 8, so it waits at the full distance, 0.6 * 96 = 57.6, and is
    // invisible.
    QTest::newRow("charRise not yet") << entry << in("charRise", 0.5) << 0.0 << 8 << 57.6 << 0.0 << 1.0;
    QTest::newRow("charDrop half") << entry << in("charDrop", 0.5) << 0.0 << 5 << -7.2 << 0.5 << 1.0;
    // Glyph 9 is at (13 * 0.75 - 9) / 3 = 0.25, so the distance is 57.6 * 0.75 * 0.75 * 0.75 =
    // 24.3, negative because charDrop moves above the line.
    QTest::newRow("charDrop out") << entry << out("charDrop", 0.75) << 0.0 << 9 << -24.3 << 0.25 << 1.0;
    // The pop grows past its final size before settling, so a scale above 1 at half progress is
    // intended.
    QTest::newRow("charPop overshoot") << entry << in("charPop", 0.5) << 0.0 << 5 << 0.0 << 1.0 << 1.0876975;
    // At progress 0.25 the opacity is already 0.75: it runs ahead of the scale, which is why the
    // half-way row above is fully opaque.
    QTest::newRow("charPop quarter") << entry << in("charPop", 0.75) << 0.0 << 9 << 0.0 << 0.75 << 0.8174096875;
    QTest::newRow("charPop not yet") << entry << in("charPop", 0.5) << 0.0 << 8 << 0.0 << 0.0 << 0.0;
    // The distance grows with the font size: 0.6 * 200 / 8 = 15 in place of 7.2. Without a
    // fontSize value, 96 is used.
    QVariantMap large = in("charRise", 0.5);
    large.insert("fontSize", 200);
    QTest::newRow("charRise by the font size") << entry << large << 0.0 << 5 << 15.0 << 0.5 << 1.0;
    // Even at progress 0 a charFade leaves the glyph visible and in place here, since its fading
    // belongs to the character reveal.
    QTest::newRow("other types do not move") << entry << in("charFade", 0.0) << 0.0 << 5 << 0.0 << 1.0 << 1.0;
    // one third of a second at 30 frames per second
    const QVariantMap wave{{"textLoop", "wave"}};
    QTest::newRow("wave glyph 0") << wave << QVariantMap{} << 10.0 << 0 << 0.0 << 1.0 << 1.0;
    // The wave rows fit a height of 0.12 * 96 = 11.52 and a phase of 0.12 turns per glyph: 11.52 *
    // sin(0.754) is about 7.886.
    QTest::newRow("wave glyph 1") << wave << QVariantMap{} << 10.0 << 1 << 7.885982660298495 << 1.0 << 1.0;
    QTest::newRow("wave glyph 3") << wave << QVariantMap{} << 10.0 << 3 << 8.876312556777092 << 1.0 << 1.0;
    // Both loops change only dy; opacity and scale stay at 1.
    const QVariantMap shake{{"textLoop", "shake"}};
    QTest::newRow("shake glyph 1") << shake << QVariantMap{} << 10.0 << 1 << -2.86887934340601 << 1.0 << 1.0;
    // The loop runs on local time, 20 - 20 + 10 = 10, so this is the same third of a second as in
    // the rows above.
    QTest::newRow("loop time from start and offset")
        << QVariantMap{{"textLoop", "shake"}, {"start", 20}, {"animationOffset", 10}} << QVariantMap{} << 20.0 << 3
        << 2.7090147106827573 << 1.0 << 1.0;
}

void TestTitleLayout::glyphMotion()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QVariantMap, values);
    QFETCH(double, frame);
    QFETCH(int, index);
    QFETCH(double, dy);
    QFETCH(double, opacity);
    QFETCH(double, scale);
    // The frame rate turns frames into seconds for the loops. The last argument is the glyph
    // count, which also sets how wide the front is.
    const QVector<GlyphMotion> motions = glyphMotions(entry, values, frame, 30, 10);
    QCOMPARE(motions.size(), 10);
    const GlyphMotion& m = motions.at(index);
    // The failure message prints 17 digits, enough to identify a double exactly, so a difference
    // near the tolerance is still readable.
    QVERIFY2(std::abs(m.dy - dy) < 1e-9, qPrintable(QString::number(m.dy, 'g', 17)));
    QVERIFY2(std::abs(m.opacity - opacity) < 1e-9, qPrintable(QString::number(m.opacity, 'g', 17)));
    QVERIFY2(std::abs(m.scale - scale) < 1e-9, qPrintable(QString::number(m.scale, 'g', 17)));
}

void TestTitleLayout::layout_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QVector<double>>("xs");

    // lines of 10 + 20 and 30 pixels, spacing 2: widths 34 and 32 in a 100-pixel title
    QTest::newRow("left") << 0 << QVector<double>{0, 12, 0};
    // Each line is centred by its own width: (100 - 34) / 2 = 33 and (100 - 32) / 2 = 34.
    QTest::newRow("centre") << 1 << QVector<double>{33, 45, 34};
    // The trailing spacing counts here too, so the last glyph ends 2 pixels short of the right
    // edge: 78 + 20 = 98.
    QTest::newRow("right") << 2 << QVector<double>{66, 78, 68};
}

void TestTitleLayout::layout()
{
    QFETCH(int, alignment);
    QFETCH(QVector<double>, xs);
    const QVector<GlyphPlace> places = glyphLayout({{10, 20}, {30}}, 50, 100, 200, alignment, 2);
    QCOMPARE(places.size(), 3);
    // The block is centred vertically whatever the alignment: two lines of 50 in a height of 200
    // leave 50 above them.
    const double ys[] = {50, 50, 100};
    const double widths[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(places.at(i).x, xs.at(i));
        QCOMPARE(places.at(i).y, ys[i]);
        QCOMPARE(places.at(i).width, widths[i]);
    }
}

void TestTitleLayout::rectangles_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QRectF>("rectangle");

    const QSizeF small(400, 100);
    // The rectangle reaches 12 pixels beyond the text on the left and right and 8 above and below:
    // x is 20 - 12 = 8, and y is 20 + (200 - 100) / 2 - 8 = 62.
    QTest::newRow("left") << QVariantMap{{"textAlign", 0}} << small << QRectF(8, 62, 424, 116);
    // Half of the free width moves the text: 20 + (1000 - 400) / 2 - 12 = 308.
    QTest::newRow("centre") << QVariantMap{{"textAlign", 1}} << small << QRectF(308, 62, 424, 116);
    QTest::newRow("right") << QVariantMap{{"textAlign", 2}} << small << QRectF(608, 62, 424, 116);
    QTest::newRow("absent is centre") << QVariantMap{} << small << QRectF(308, 62, 424, 116);
    QTest::newRow("other values are centre") << QVariantMap{{"textAlign", 7}} << small << QRectF(308, 62, 424, 116);
    // The text size is first limited to the title, 1000 by 200, and the margins are added after
    // that. No free width is left, so the alignment has no effect.
    QTest::newRow("text larger than the title") << QVariantMap{{"textAlign", 2}} << QSizeF(1500, 300)
                                                << QRectF(8, 12, 1024, 216);
}

void TestTitleLayout::rectangles()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QSizeF, content);
    QFETCH(QRectF, rectangle);
    const QRectF title(20, 20, 1000, 200);
    // The alignment comes from the entry through titleAlignment, so the rows cover its fallback to
    // centre as well as the geometry.
    QCOMPARE(titleRectangle(title, content.width(), content.height(), titleAlignment(entry)), rectangle);
}

void TestTitleLayout::plate_data()
{
    QTest::addColumn<double>("padding");
    QTest::addColumn<QRectF>("plate");

    // Only the part of the padding above 12 widens the plate: 24 - 12 = 12 on the left and right,
    // and 0.6 of that, 7.2, at the top and bottom.
    QTest::newRow("padding 24") << 24.0 << QRectF(88, 92.8, 224, 114.4);
    QTest::newRow("padding 12 adds nothing") << 12.0 << QRectF(100, 100, 200, 100);
    // A small padding never shrinks the plate below the rectangle it is given.
    QTest::newRow("padding below 12 adds nothing") << 4.0 << QRectF(100, 100, 200, 100);
}

void TestTitleLayout::plate()
{
    QFETCH(double, padding);
    QFETCH(QRectF, plate);
    const QRectF got = plateRectangle(QRectF(100, 100, 200, 100), padding);
    // The sides are compared with a tolerance since numbers such as 92.8 and 114.4 have no exact
    // binary form.
    QVERIFY2(std::abs(got.x() - plate.x()) < 1e-9 && std::abs(got.y() - plate.y()) < 1e-9
                 && std::abs(got.width() - plate.width()) < 1e-9 && std::abs(got.height() - plate.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
}

void TestTitleLayout::contentHeight_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<double>("textHeight");
    QTest::addColumn<double>("decoration");
    QTest::addColumn<double>("height");

    // The distance is negative on purpose: a shadow thrown the other way needs just as much room.
    const QVariantMap decorated{{"outline", 2}, {"outline2", 3}, {"shadow", 1}, {"shadowDistance", -10},
                                {"shadowBlur", 4}};
    // The outlines add 2 + 3 and the shadow |-10| + 4, together 19. The height reserves this on
    // both sides: 100 + 48 + 2 * 19 = 186.
    QTest::newRow("outlines and shadow") << decorated << 100.0 << 19.0 << 186.0;
    QVariantMap noShadow = decorated;
    // With the shadow off, its distance and blur are still set but must no longer count.
    noShadow.insert("shadow", 0);
    // 100 + 48 + 2 * 5 = 158 is below the minimum, so the height becomes 180.
    QTest::newRow("no shadow, at least 180") << noShadow << 100.0 << 5.0 << 180.0;
    // Without decoration only the fixed 48 is added to the height of the text.
    QTest::newRow("nothing") << QVariantMap{} << 200.0 << 0.0 << 248.0;
}

void TestTitleLayout::contentHeight()
{
    QFETCH(QVariantMap, values);
    QFETCH(double, textHeight);
    QFETCH(double, decoration);
    QFETCH(double, height);
    QCOMPARE(titleDecoration(values), decoration);
    QCOMPARE(titleContentHeight(textHeight, titleDecoration(values)), height);
}

// These functions are plain calculations on values, so the test runs without creating any
// application object.
QTEST_APPLESS_MAIN(TestTitleLayout)
#include "tst_titlelayout.moc"
