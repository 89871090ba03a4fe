/*
 * Runs the document validator over tables of whole JSON documents and compares its message word
 * for word, then does the same for language tags and easing names. Each fixture table reaches
 * run() by way of addRows(), so the column names in those two must agree. run() hands the row to
 * check(), which ties message and verdict together: an empty expected error means a valid
 * document. The escaping test builds its own JSON text instead, since the parser's key order
 * matters there, but ends in the same check().
 */
#include "document/easingnames.h"
#include "document/languagetag.h"
#include "document/params.h"
#include "document/validate.h"
#include "document/validatefixtures.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>

using namespace Studio;
using validatefixtures::Fixture;
using validatefixtures::Fixtures;
using validatefixtures::assetFixtures;
using validatefixtures::clipFixtures;
using validatefixtures::compositionFixtures;
using validatefixtures::nestingFixtures;
using validatefixtures::orderFixtures;
using validatefixtures::rootFixtures;
using validatefixtures::timeRemapFixtures;

namespace {

void addRows(const Fixtures& fixtures)
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("error");
    for (const Fixture& f : fixtures)
        QTest::newRow(f.name.constData()) << f.document << f.error;
}

void check(const QJsonObject& document, const QString& error)
{
    // The marker text shows that a valid document leaves the caller's string alone, which an empty
    // string could not tell from one that was cleared.
    QString message = QStringLiteral("untouched");
    const bool ok = validateDocument(document, &message);
    QCOMPARE(message, error.isEmpty() ? QStringLiteral("untouched") : error);
    QCOMPARE(ok, error.isEmpty());
    // A caller that wants no message may pass null and must get the same verdict.
    QCOMPARE(validateDocument(document, nullptr), ok);
}

} // namespace

class ValidateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documentRoot_data() { addRows(rootFixtures()); }
    void documentRoot() { run(); }
    void assetsLutsMattes_data() { addRows(assetFixtures()); }
    void assetsLutsMattes() { run(); }
    void compositionsTracksMarkers_data() { addRows(compositionFixtures()); }
    void compositionsTracksMarkers() { run(); }
    void clips_data() { addRows(clipFixtures()); }
    void clips() { run(); }
    void timeRemap_data() { addRows(timeRemapFixtures()); }
    void timeRemap() { run(); }
    void nesting_data() { addRows(nestingFixtures()); }
    void nesting()
    {
        // The limit holds for each row, and the time includes both validations that check() makes.
        QElapsedTimer clock;
        clock.start();
        run();
        QVERIFY(clock.elapsed() < 2000);
    }
    void firstFaultOrder_data() { addRows(orderFixtures()); }
    void firstFaultOrder() { run(); }

    void sameFaultWhateverTheEscaping_data();
    void sameFaultWhateverTheEscaping();
    void languageTags_data();
    void languageTags();
    void easingNames_data();
    void easingNames();

private:
    void run()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, error);
        check(document, error);
    }
};

// Qt keeps keys parsed from raw UTF-8 in code-point order and keys parsed from
// "\u" escapes in code-unit order; "！" (U+FF01) and "😀" (U+1F600) change
// places between the two. The validator visits keys in code-unit order either way.
void ValidateTest::sameFaultWhateverTheEscaping_data()
{
    // The emoji is expected each time because its first code unit, d83d for "😀", sorts before ff01
    // of "！", although its code point is the larger.
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown parameters") << QByteArray(R"("params": {"！": 1, "😀": 1})")
                                        << QString::fromUtf8("未対応のパラメーター: 😀");
    QTest::newRow("unknown expressions") << QByteArray(R"("expressions": {"！": "1", "😀": "1"})")
                                         << QString::fromUtf8("数式が不正です：😀");
    QTest::newRow("halfwidth and emoji") << QByteArray(R"("params": {"ｶ": 1, "🎬": 1})")
                                         << QString::fromUtf8("未対応のパラメーター: 🎬");
}

void ValidateTest::sameFaultWhateverTheEscaping()
{
    QFETCH(QByteArray, member);
    QFETCH(QString, error);
    QJsonObject clip = validatefixtures::baseClip();
    const QByteArray clipText = QJsonDocument(clip).toJson(QJsonDocument::Compact);
    // Cutting the closing brace and adding the member by hand keeps the key exactly as spelled;
    // building it through QJsonObject would lose the raw order under test. The comma needs a base
    // clip that already has a member.
    const QByteArray raw = clipText.chopped(1) + ',' + member + '}';
    // The same text with every character outside ASCII as "\u" escapes.
    QByteArray escaped;
    const QString text = QString::fromUtf8(raw);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            escaped += char(c.unicode());
        else
            escaped += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    for (const QByteArray& spelling : {raw, escaped}) {
        const QJsonObject parsed = QJsonDocument::fromJson(spelling).object();
        // Text that fails to parse gives an empty object, so a mistake in the splicing shows up
        // here and not as a puzzling validator message.
        QVERIFY(!parsed.isEmpty());
        check(validatefixtures::withClips({parsed}), error);
    }
}

void ValidateTest::languageTags_data()
{
    // An empty "normal" means the tag is refused. Four subtags of eight letters and three hyphens
    // make 35 units, the longest row accepted.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("normal");
    QTest::newRow("ja") << "ja" << "ja";
    QTest::newRow("padded capitals") << " EN-us " << "en-us";
    QTest::newRow("script and region") << "zh-Hant-TW" << "zh-hant-tw";
    QTest::newRow("three subtags") << "en-a-b-c" << "en-a-b-c";
    QTest::newRow("four subtags") << "en-a-b-c-d" << "";
    QTest::newRow("single letter") << "e" << "";
    QTest::newRow("underscore") << "en_US" << "";
    QTest::newRow("primary of 9") << "abcdefghi" << "";
    QTest::newRow("digit primary") << "1a" << "";
    QTest::newRow("empty subtag") << "en--us" << "";
    QTest::newRow("35 units") << "abcdefgh-abcdefgh-abcdefgh-abcdefgh" << "abcdefgh-abcdefgh-abcdefgh-abcdefgh";
    QTest::newRow("36 units") << "abcdefgh-abcdefgh-abcdefgh-abcdefghi" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("full-width letters") << QStringLiteral("ｊａ") << "";
}

void ValidateTest::languageTags()
{
    QFETCH(QString, tag);
    QFETCH(QString, normal);
    QCOMPARE(normalizeLanguageTag(tag), normal);
}

void ValidateTest::easingNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    for (const char* name : {"linear", "easeIn", "easeOut", "easeInOut", "hold", "easeInCubic", "easeOutCubic",
                             "easeInOutCubic", "back", "elastic", "bounce", "bezier"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Names match by exact case, and the empty name gets a row title of its own.
    for (const char* name : {"Linear", "easeinout", "spring", ""})
        QTest::newRow(*name ? name : "empty") << QString::fromLatin1(name) << false;
}

void ValidateTest::easingNames()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QCOMPARE(isKnownEasing(name), known);
}

QTEST_GUILESS_MAIN(ValidateTest)
#include "tst_validate.moc"
