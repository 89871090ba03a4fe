/*
 * Checks how two JSON values are turned into a list of readable differences, each with a path, the
 * texts before and after, and a kind: changed, added, removed or info. The tables hold their input
 * as JSON text, which the small helpers parse into the values to compare and into the expected
 * entries. Two further tables pin the display text of a single value and the rule for when an
 * array's ids can identify its elements. Entries are compared as a whole list, so their order
 * matters as much as their content.
 */
#include "workspace/jsondiff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Vornhelm::jsonDiff;

namespace {

QJsonValue parse(const QByteArray& text)
{
    // An undefined value stands for one that is absent, which differs from a JSON null: the
    // display texts are なし for the first and 0 for the second.
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // A QJsonDocument holds only an object or an array at its top, so the text is wrapped in an
    // array; that way a bare 1 or true can be parsed too.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

QVariantList entries(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).array().toVariantList();
}

QByteArray composition(const QByteArray& clips)
{
    return R"({"compositions": {"main": {"clips": )" + clips + "}}}";
}

} // namespace

class TestJsonDiff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void differences_data();
    void differences();
    void manyDifferencesEndInOneNote();
    void displayTexts_data();
    void displayTexts();
    void uniqueIds_data();
    void uniqueIds();
};

void TestJsonDiff::differences_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("expected");

    // This clip has four keys, which is why the removed row shows it as 項目 4 件; the added clip has
    // five.
    const QByteArray title = R"({"id": "c1", "name": "タイトル", "start": 10, "duration": 30})";
    QTest::newRow("identical") << composition("[" + title + "]") << composition("[" + title + "]") << QByteArray("[]");
    QTest::newRow("a clip moved to another start")
        << composition("[" + title + "]")
        << composition(R"([{"id": "c1", "name": "タイトル", "start": 20, "duration": 30}])")
        << QByteArray(R"([{"path": "シーケンス / main / クリップ / タイトル / 開始", "before": "10", "after": "20", "kind": "changed"}])");
    QTest::newRow("a clip added")
        << composition("[" + title + "]")
        << composition("[" + title + R"(, {"id": "c2", "name": "新規", "start": 0, "duration": 5, "type": "text"}])")
        << QByteArray(R"([{"path": "シーケンス / main / クリップ / 新規", "before": "なし", "after": "項目 5 件", "kind": "added"}])");
    QTest::newRow("a clip removed")
        << composition("[" + title + "]") << composition("[]")
        << QByteArray(R"([{"path": "シーケンス / main / クリップ / タイトル", "before": "項目 4 件", "after": "なし", "kind": "removed"}])");
    // All ids are still there, so the elements pair up without a change and only the new order is
    // reported, in one entry that lists the ids.
    QTest::newRow("tracks reordered with their ids")
        << QByteArray(R"({"tracks": [{"id": "v1"}, {"id": "v2"}, {"id": "a1"}]})")
        << QByteArray(R"({"tracks": [{"id": "a1"}, {"id": "v1"}, {"id": "v2"}]})")
        << QByteArray(R"([{"path": "トラック / 順序", "before": "v1, v2, a1", "after": "a1, v1, v2", "kind": "changed"}])");
    QTest::newRow("an element without a name is named by its id; the after element's name wins")
        << QByteArray(R"({"clips": [{"id": "x", "opacity": 1}, {"id": "y", "name": "old", "visible": true}]})")
        << QByteArray(R"({"clips": [{"id": "x", "opacity": 0.5}, {"id": "y", "name": "new", "visible": true}]})")
        << QByteArray(R"([{"path": "クリップ / x / 不透明度", "before": "1", "after": "0.5", "kind": "changed"},
                          {"path": "クリップ / new / 名前", "before": "old", "after": "new", "kind": "changed"}])");
    // params has a display name, 設定; keyframes and frame have none and appear in the path as they
    // are.
    QTest::newRow("keyframes have no ids: by 1-based position")
        << QByteArray(R"({"params": {"keyframes": [{"frame": 0}, {"frame": 10}]}})")
        << QByteArray(R"({"params": {"keyframes": [{"frame": 0}, {"frame": 12}, {"frame": 20}]}})")
        << QByteArray(R"([{"path": "設定 / keyframes / 2 / frame", "before": "10", "after": "12", "kind": "changed"},
                          {"path": "設定 / keyframes / 3", "before": "なし", "after": "項目 1 件", "kind": "added"}])");
    // Two elements share the id a, so it can't tell which belongs to which, and the path says 1
    // instead of a.
    QTest::newRow("a repeated id compares by position")
        << QByteArray(R"({"layers": [{"id": "a", "blend": "normal"}, {"id": "a"}]})")
        << QByteArray(R"({"layers": [{"id": "a", "blend": "screen"}, {"id": "a"}]})")
        << QByteArray(R"([{"path": "レイヤー / 1 / 描画モード", "before": "normal", "after": "screen", "kind": "changed"}])");
    // The before object's keys come first, sorted: height, width, zeta. alpha exists only in the
    // after object and so follows them, although it sorts first.
    QTest::newRow("keys in sorted order, the after object's new keys last; unknown keys as themselves")
        << QByteArray(R"({"width": 1920, "zeta": 1, "height": 1080})")
        << QByteArray(R"({"width": 1280, "alpha": true, "height": 720})")
        << QByteArray(R"([{"path": "高さ", "before": "1080", "after": "720", "kind": "changed"},
                          {"path": "幅", "before": "1920", "after": "1280", "kind": "changed"},
                          {"path": "zeta", "before": "1", "after": "なし", "kind": "removed"},
                          {"path": "alpha", "before": "なし", "after": "有効", "kind": "added"}])");
    QTest::newRow("values of different types")
        << QByteArray(R"({"mask": "none"})") << QByteArray(R"({"mask": [1, 2]})")
        << QByteArray(R"([{"path": "マスク", "before": "none", "after": "項目 2 件", "kind": "changed"}])");
    QTest::newRow("scalars at the top") << QByteArray("1") << QByteArray("2")
                                        << QByteArray(R"([{"path": "", "before": "1", "after": "2", "kind": "changed"}])");
    QTest::newRow("the image editor's keys")
        << QByteArray(R"({"artboards": [{"id": "b", "guides": [1], "image": {"source": "a.png"}}]})")
        << QByteArray(R"({"artboards": [{"id": "b", "guides": [2], "image": {"source": "b.png"}}]})")
        << QByteArray(R"([{"path": "アートボード / b / ガイド / 1", "before": "1", "after": "2", "kind": "changed"},
                          {"path": "アートボード / b / 画像 / 元画像", "before": "a.png", "after": "b.png", "kind": "changed"}])");

    // Twenty-one levels: from depth 20 on, values are compared whole.
    QByteArray deepBefore = "1";
    QByteArray deepAfter = "2";
    QStringList deepPath;
    // Each pass wraps the values in one more object, while the path stops at 20 keys. At that
    // depth the values are {"k": 1} and {"k": 2}: they differ, so an entry is due, but both read
    // 項目 1 件.
    for (int i = 0; i < 21; ++i) {
        deepBefore = R"({"k": )" + deepBefore + "}";
        deepAfter = R"({"k": )" + deepAfter + "}";
        if (i < 20)
            deepPath << "k";
    }
    QTest::newRow("deeper than 20 levels")
        << deepBefore << deepAfter
        << (R"([{"path": ")" + deepPath.join(" / ").toUtf8() + R"(", "before": "項目 1 件", "after": "項目 1 件", "kind": "changed"}])");

    // The character takes three bytes in UTF-8, so the row also shows that the limit of 80 counts
    // characters, not bytes.
    const QString longName(100, u'名');
    QTest::newRow("element names cut to 80 characters")
        << QByteArray(R"({"assets": [{"id": "a", "name": ")" + longName.toUtf8() + R"(", "duration": 1}]})")
        << QByteArray(R"({"assets": [{"id": "a", "name": ")" + longName.toUtf8() + R"(", "duration": 2}]})")
        << (R"([{"path": "素材 / )" + longName.left(80).toUtf8() + R"( / 長さ", "before": "1", "after": "2", "kind": "changed"}])");
}

void TestJsonDiff::differences()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, expected);
    QCOMPARE(jsonDiff(parse(before), parse(after)), entries(expected));
}

void TestJsonDiff::manyDifferencesEndInOneNote()
{
    QJsonObject before;
    QJsonObject after;
    for (int i = 0; i < 500; ++i) {
        // Zero-padded to three digits so that the sorted order of the keys is the numeric one;
        // unpadded, k10 would come before k2 and the 400th entry would not be k399.
        const QString key = QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0'));
        before[key] = i;
        after[key] = i + 1;
    }
    const QVariantList result = jsonDiff(before, after);
    QCOMPARE(result.size(), 401);
    QCOMPARE(result.at(0).toMap().value("path").toString(), QString("k000"));
    QCOMPARE(result.at(399).toMap().value("path").toString(), QString("k399"));
    QCOMPARE(result.at(400).toMap(), (QVariantMap{{"path", "変更が多いため先頭400件を表示しています"},
                                                  {"before", ""},
                                                  {"after", ""},
                                                  {"kind", "info"}}));

    // Exactly 400 differences also end in the note; 399 do not.
    QJsonObject fewer = after;
    // Gives k400 to k499 their old values back, which leaves the 400 differences k000 to k399;
    // resetting k399 as well then leaves 399.
    for (int i = 400; i < 500; ++i)
        fewer[QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0'))] = i;
    QCOMPARE(jsonDiff(before, fewer).size(), 401);
    fewer["k399"] = 399;
    QCOMPARE(jsonDiff(before, fewer).size(), 399);
}

void TestJsonDiff::displayTexts_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << QByteArray() << "なし";
    QTest::newRow("true") << QByteArray("true") << "有効";
    QTest::newRow("false") << QByteArray("false") << "無効";
    QTest::newRow("null") << QByteArray("null") << "0";
    QTest::newRow("six significant digits") << QByteArray("0.1234567") << "0.123457";
    QTest::newRow("a whole number") << QByteArray("48000") << "48000";
    // With six significant digits, numbers from a million up switch to exponent form, while 48000
    // stays plain.
    QTest::newRow("a large number") << QByteArray("10368000") << "1.0368e+07";
    QTest::newRow("a negative number") << QByteArray("-2.5") << "-2.5";
    QTest::newRow("an object") << QByteArray(R"({"a": 1, "b": 2, "c": 3})") << "項目 3 件";
    QTest::newRow("an empty array") << QByteArray("[]") << "項目 0 件";
    QTest::newRow("a long string")
        << ("\"" + QByteArray(170, 'x') + "\"") << QString(160, u'x');
    // Exactly at the limit, hence uncut: 160 characters, though 480 bytes in UTF-8.
    QTest::newRow("a string of 160") << ("\"" + QString(160, u'字').toUtf8() + "\"") << QString(160, u'字');
}

void TestJsonDiff::displayTexts()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QCOMPARE(Vornhelm::diffValueText(parse(value)), text);
}

void TestJsonDiff::uniqueIds_data()
{
    QTest::addColumn<QByteArray>("array");
    QTest::addColumn<bool>("unique");
    // An array without elements passes, as nothing in it breaks the rule. Otherwise every element
    // must be an object whose id is a non-empty string not used before.
    QTest::newRow("empty") << QByteArray("[]") << true;
    QTest::newRow("distinct ids") << QByteArray(R"([{"id": "a"}, {"id": "b"}])") << true;
    QTest::newRow("a repeated id") << QByteArray(R"([{"id": "a"}, {"id": "a"}])") << false;
    QTest::newRow("an empty id") << QByteArray(R"([{"id": ""}])") << false;
    QTest::newRow("a number id") << QByteArray(R"([{"id": 1}])") << false;
    QTest::newRow("an element that is no object") << QByteArray(R"([{"id": "a"}, "b"])") << false;
}

void TestJsonDiff::uniqueIds()
{
    QFETCH(QByteArray, array);
    QFETCH(bool, unique);
    QCOMPARE(Vornhelm::hasUniqueIds(QJsonDocument::fromJson(array).array()), unique);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include is required because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestJsonDiff)
#include "tst_jsondiff.moc"
