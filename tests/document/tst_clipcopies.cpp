/*
 * Tests the names given to copied and derived clips, and how a copied clip's link to its parent is
 * rewritten. The fixed names are compared directly, while the other two tests take their rows from
 * the _data slot of the same name, which Qt Test runs first. The functions under test work on
 * strings and JSON, so no window or project is set up.
 */
#include "document/clipnames.h"
#include "document/parenting.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

class TestClipCopies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyNames()
    {
        QCOMPARE(copyName("A"), QString("A コピー"));
        // The suffix is added again for a copy of a copy, not counted or merged.
        QCOMPARE(copyName(copyName("A")), QString("A コピー コピー"));
        QCOMPARE(separatedAudioName("Interview"), QString("Interview（音声）"));
        QCOMPARE(gatheredCompositionName("v"), QString("v 合成"));
    }

    void nameFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        // The limit of 30 counts UTF-16 units, of which the emoji takes two. After 29 letters it
        // would end at 31 and is dropped whole, not cut in half; after 28 it ends at 30 and stays.
        const QString a29(29, QLatin1Char('a'));
        const QString emoji = QStringLiteral("😀");
        QTest::newRow("short") << "こんにちは" << "こんにちは";
        QTest::newRow("40 characters") << QString(40, QLatin1Char('x')) << QString(30, QLatin1Char('x'));
        QTest::newRow("an emoji across character 30") << a29 + emoji + "b" << a29;
        QTest::newRow("an emoji ending at 30") << QString(28, QLatin1Char('a')) + emoji + "b"
                                               << QString(28, QLatin1Char('a')) + emoji;
        QTest::newRow("an emoji at 30 that is the end") << a29 + emoji << a29;
        QTest::newRow("empty") << "" << "";
    }
    void nameFromText()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        // The qualifier is needed because the test slot of the same name hides the function.
        QCOMPARE(Studio::nameFromText(text), name);
    }

    void remapParentBinding_data()
    {
        QTest::addColumn<QJsonObject>("clip");
        QTest::addColumn<QJsonObject>("remapped");
        const QJsonObject reference{{"x", 1}, {"y", 2}, {"scale", 1}, {"rotation", 0}};
        const auto bound = [&](const char* parent) {
            return QJsonObject{{"id", "c"}, {"parentBinding", QJsonObject{{"clipId", parent}, {"reference", reference}}}};
        };
        QTest::newRow("parent copied too") << bound("p") << bound("p2");
        // "q" is not among the copied ids, so the copy stays bound to the original parent.
        QTest::newRow("parent not copied") << bound("q") << bound("q");
        QTest::newRow("unbound") << QJsonObject{{"id", "c"}} << QJsonObject{{"id", "c"}};
    }
    void remapParentBinding()
    {
        QFETCH(QJsonObject, clip);
        QFETCH(QJsonObject, remapped);
        // The clip's own id is in the map as well, yet the expected clips keep "c": only the link
        // may change, not the id or the reference values.
        const QHash<QString, QString> oldToNew{{"p", "p2"}, {"c", "c2"}};
        Studio::remapParentBinding(clip, oldToNew);
        QCOMPARE(clip, remapped);
    }
};

// A QCoreApplication is enough here, so the test runs without a display. The moc include below is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestClipCopies)
#include "tst_clipcopies.moc"
