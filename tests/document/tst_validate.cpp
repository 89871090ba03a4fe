#include "document/easingnames.h"
#include "document/languagetag.h"
#include "document/params.h"
#include "document/validate.h"
#include "document/validatefixtures.h"

#include <QElapsedTimer>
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
    QString message = QStringLiteral("untouched");
    const bool ok = validateDocument(document, &message);
    QCOMPARE(message, error.isEmpty() ? QStringLiteral("untouched") : error);
    QCOMPARE(ok, error.isEmpty());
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
        QElapsedTimer clock;
        clock.start();
        run();
        QVERIFY(clock.elapsed() < 2000);
    }
    void firstFaultOrder_data() { addRows(orderFixtures()); }
    void firstFaultOrder() { run(); }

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

void ValidateTest::languageTags_data()
{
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
