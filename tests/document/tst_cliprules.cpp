/*
 * Checks which clip and composition records the document rules accept, and which message a refused
 * one gets. The mask and parent tables pair a JSON record with the expected error, where no error
 * means the record is valid; one shared body for each table then runs the validator. Most rows
 * break a single rule or sit right on a limit, and a few break two rules at once to fix which
 * check comes first. The remaining tests compare the list of expression parameters with the clip
 * parameter ranges and probe the transform checks directly.
 */
#include "common/testjson.h"
#include "document/expressionparameters.h"
#include "document/masks.h"
#include "document/parenting.h"
#include "document/params.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

// A mask point is six numbers. Only the first two take the given value, so a test can push the
// position out of range while the other four stay 0.
QJsonArray points(int count, double value = 0.5)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonArray{value, value, 0, 0, 0, 0});
    return list;
}

QJsonObject mask(const QJsonArray& shape)
{
    return QJsonObject{{"points", shape}};
}

QJsonObject withMasks(const QJsonArray& masks)
{
    return QJsonObject{{"id", "c"}, {"type", "video"}, {"masks", masks}};
}

// The frames rise by one from 0 and every shape is valid, so the number of keys is the only thing
// that can make this mask fail.
QJsonObject keyed(int count)
{
    QJsonArray keys;
    for (int i = 0; i < count; ++i)
        keys.append(QJsonObject{{"frame", i}, {"points", points(3)}});
    QJsonObject m = mask(points(3));
    m["keys"] = keys;
    return m;
}

// The default scale is 1 because a scale of 0 is itself refused.
QJsonObject reference(double x = 0, double y = 0, double scale = 1, double rotation = 0)
{
    return QJsonObject{{"x", x}, {"y", y}, {"scale", scale}, {"rotation", rotation}};
}

QJsonObject layer(const QString& id, const QString& parent = {}, const QString& type = "video")
{
    QJsonObject clip{{"id", id}, {"type", type}};
    // Null and empty differ here. The default argument is a null string and gives no binding,
    // while "" is empty but not null and gives a binding with an empty clipId, which one of the
    // rows below needs.
    if (!parent.isNull())
        clip["parentBinding"] = QJsonObject{{"clipId", parent}, {"reference", reference()}};
    return clip;
}

QJsonObject composition(const QList<QJsonObject>& clips)
{
    QJsonArray list;
    for (const QJsonObject& clip : clips)
        list.append(clip);
    // Clip order is kept, and some rows depend on it because the validator visits clips in list
    // order.
    return QJsonObject{{"tracks", QJsonArray{QJsonObject{}}}, {"duration", 100}, {"clips", list}};
}

// c0 bound to c1, c1 to c2 … up to c<parents>, which has no parent.
QJsonObject chain(int parents)
{
    QList<QJsonObject> clips;
    for (int i = 0; i < parents; ++i)
        clips.append(layer(QStringLiteral("c%1").arg(i), QStringLiteral("c%1").arg(i + 1)));
    // The result has one clip more than it has bindings: chain(16) holds c0 to c16, and c0 has 16
    // ancestors.
    clips.append(layer(QStringLiteral("c%1").arg(parents)));
    return composition(clips);
}

// Everything except the reference is valid, so an error can only come from ref.
QJsonObject withReference(const QJsonObject& ref)
{
    QJsonObject child = layer("child");
    child["parentBinding"] = QJsonObject{{"clipId", "parent"}, {"reference", ref}};
    return composition({child, layer("parent")});
}

// Messages are compared in full, so a change of wording in a validator has to be made here too.
// They are not ASCII and must go through QString::fromUtf8.
const char* const kMaskTrack = "マスクの追従設定が不正です";
const char* const kTooMany = "マスクは1つのクリップに4つまでです";
const char* const kShape = "マスクの形が不正です（3〜64点）";
const char* const kMode = "マスクの種類が不正です";
const char* const kKeyCount = "マスクのキーが多すぎます";
const char* const kKey = "マスクのキーが不正です";

// One message covers several causes: a binding that is not an object, an empty or unknown parent
// id, and a child or parent of a type that cannot be bound.
const char* const kReference = "親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。";
const char* const kReferenceType = "親レイヤーの基準変形が不正です";
const char* const kReferenceRange = "親レイヤーの基準変形が範囲外です";
const char* const kChain = "親子付けが循環しているか、16段の上限を超えています";
const char* const kForeign = "同じシーケンス内に親レイヤーがありません";

} // namespace

// Qt Test runs each slot ending in _data before the slot of the same name and then calls that slot
// once for each row, so the two names must stay in step.
class ClipRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void expressionParameterNames_data();
    void expressionParameterNames();
    void expressionParametersAreClipParameters();
    void masks_data();
    void masks();
    void parentBindings_data();
    void parentBindings();
    void transformValidity();
};

void ClipRulesTest::expressionParameterNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    for (const char* name : {"x", "opacity", "maskFeather", "lutMix", "platePadding", "gammaB", "particleSpeed"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Sound parameters are real names but cannot be driven by an expression. The capitalised names
    // show that matching is case sensitive.
    for (const char* name : {"volume", "eqLow", "eqMid", "eqHigh", "compThreshold", "compRatio", "X", "Opacity",
                             "foo", ""})
        QTest::newRow(*name ? name : "empty") << QString::fromLatin1(name) << false;
}

void ClipRulesTest::expressionParameterNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(isExpressionParameter(name), accepted);
}

// Guards the list from several sides: it has 44 names, none is repeated, each has a range, and
// exactly 44 of the names with a range are accepted. Adding an expression parameter means raising
// the number in all three places.
void ClipRulesTest::expressionParametersAreClipParameters()
{
    QCOMPARE(Studio::expressionParameters().size(), 44);
    QCOMPARE(QSet<QString>(Studio::expressionParameters().cbegin(), Studio::expressionParameters().cend()).size(), 44);
    int accepted = 0;
    for (auto it = paramRanges().cbegin(); it != paramRanges().cend(); ++it)
        accepted += isExpressionParameter(it.key()) ? 1 : 0;
    QCOMPARE(accepted, 44);
    for (const QString& name : Studio::expressionParameters())
        QVERIFY2(paramRanges().contains(name), qPrintable(name));
}

void ClipRulesTest::masks_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<QString>("error");

    // A null error becomes an empty string, which the test body reads as "must be accepted".
    auto row = [](const char* name, const QJsonObject& clip, const char* error) {
        QTest::newRow(name) << clip << (error ? QString::fromUtf8(error) : QString());
    };
    const QJsonObject track = testjson::object(R"({"sourceId": "v", "trackId": "t", "referenceX": 0.5, "referenceY": 0.4})");
    auto tracked = [](const QJsonValue& link) { return QJsonObject{{"type", "video"}, {"maskTrack", link}}; };
    QJsonObject trackNoSource = track;
    trackNoSource["sourceId"] = "";
    QJsonObject trackTextReference = track;
    trackTextReference["referenceX"] = "0.5";
    QJsonObject trackNoReference = track;
    trackNoReference.remove("referenceY");

    row("no masks", QJsonObject{{"type", "text"}}, nullptr);
    // A masks value that is not a list counts as no masks and is not an error.
    row("masks not a list", QJsonObject{{"masks", 5}}, nullptr);
    row("empty list", withMasks({}), nullptr);
    row("valid track link", tracked(track), nullptr);
    // An absent maskTrack is fine, but once the key is there its value must be an object, so an
    // explicit null is refused.
    row("track link null", tracked(QJsonValue::Null), kMaskTrack);
    row("track link list", tracked(QJsonArray{}), kMaskTrack);
    row("track link without source", tracked(trackNoSource), kMaskTrack);
    row("track reference as text", tracked(trackTextReference), kMaskTrack);
    row("track reference missing", tracked(trackNoReference), kMaskTrack);
    {
        // Both the link and the masks are bad here, five entries that are not even objects.
        // Getting the link message proves that the link is checked first.
        QJsonObject both = tracked(QJsonValue::Null);
        both["masks"] = QJsonArray{1, 2, 3, 4, 5};
        row("track link before mask count", both, kMaskTrack);
    }
    // Four masks is the most a clip may have, and the sizes 3 and 64 are the smallest and largest
    // shapes allowed.
    row("four masks", withMasks({mask(points(3)), mask(points(4)), mask(points(5)), mask(points(64))}), nullptr);
    row("five masks", withMasks({mask(points(3)), mask(points(3)), mask(points(3)), mask(points(3)), mask(points(3))}),
        kTooMany);
    row("two points", withMasks({mask(points(2))}), kShape);
    row("65 points", withMasks({mask(points(65))}), kShape);
    // The coordinate limits -4 and 5 are themselves allowed; a step of 0.01 beyond either one is
    // refused.
    row("coordinate 5", withMasks({mask(points(3, 5))}), nullptr);
    row("coordinate -4", withMasks({mask(points(3, -4))}), nullptr);
    row("coordinate 5.01", withMasks({mask(points(3, 5.01))}), kShape);
    row("coordinate -4.01", withMasks({mask(points(3, -4.01))}), kShape);
    {
        // One bad point among good ones is enough to refuse the shape, whether it has too few
        // numbers or holds a text that looks like a number.
        QJsonArray shape = points(3);
        shape[1] = QJsonArray{0.5, 0.5, 0, 0, 0};
        row("point of five numbers", withMasks({mask(shape)}), kShape);
        shape[1] = QJsonArray{0.5, 0.5, 0, 0, 0, "0"};
        row("point holding a text", withMasks({mask(shape)}), kShape);
    }
    row("mask not an object", withMasks({QJsonValue(3)}), kShape);
    row("points missing", withMasks({QJsonObject{{"mode", "add"}}}), kShape);
    {
        // The mode may be left out, as in the masks of the earlier rows, but if present it must be
        // a known name in lower case. Null does not count as left out.
        QJsonObject m = mask(points(3));
        m["mode"] = "subtract";
        row("mode subtract", withMasks({m}), nullptr);
        m["mode"] = "Add";
        row("mode in capitals", withMasks({m}), kMode);
        m["mode"] = QJsonValue::Null;
        row("mode null", withMasks({m}), kMode);
        // The mode is still null from the row before, so this mask breaks two rules and shows that
        // the shape is checked first.
        m["points"] = points(2);
        row("shape before mode", withMasks({m}), kShape);
        // The first mask is valid, so the error shows that checking goes on past it.
        QJsonObject second = mask(points(3));
        second["mode"] = "intersect";
        row("second mask's mode", withMasks({mask(points(3)), second}), kMode);
    }
    row("500 keys", withMasks({keyed(500)}), nullptr);
    row("501 keys", withMasks({keyed(501)}), kKeyCount);
    auto keys = [](const QJsonArray& list) {
        QJsonObject m = mask(points(3));
        m["keys"] = list;
        return withMasks({m});
    };
    const QJsonArray shape = points(3);
    // Key frames must be whole numbers from 0 up that fit in 32 bits, and each must be greater
    // than the one before. Equal frames are refused as well as falling ones.
    row("rising keys", keys({QJsonObject{{"frame", 0}, {"points", shape}}, QJsonObject{{"frame", 10}, {"points", shape}}}),
        nullptr);
    row("key at -1", keys({QJsonObject{{"frame", -1}, {"points", shape}}}), kKey);
    row("two keys at one frame",
        keys({QJsonObject{{"frame", 4}, {"points", shape}}, QJsonObject{{"frame", 4}, {"points", shape}}}), kKey);
    row("falling keys",
        keys({QJsonObject{{"frame", 4}, {"points", shape}}, QJsonObject{{"frame", 3}, {"points", shape}}}), kKey);
    row("fractional key frame", keys({QJsonObject{{"frame", 2.5}, {"points", shape}}}), kKey);
    row("key frame as text", keys({QJsonObject{{"frame", "2"}, {"points", shape}}}), kKey);
    row("key without frame", keys({QJsonObject{{"points", shape}}}), kKey);
    // A bad shape inside a key gives the key message, not the shape message used for the mask's
    // own points.
    row("key with a bad shape", keys({QJsonObject{{"frame", 0}, {"points", points(2)}}}), kKey);
    row("key not an object", keys({QJsonValue(0)}), kKey);
    // 3e9 is a whole number but exceeds the largest 32-bit int, 2147483647.
    row("key frame beyond 32 bits", keys({QJsonObject{{"frame", 3e9}, {"points", shape}}}), kKey);
}

void ClipRulesTest::masks()
{
    QFETCH(QJsonObject, clip);
    QFETCH(QString, error);
    // The marker text shows that a successful check leaves the caller's message alone. The second
    // call passes null, since callers may want only the verdict.
    QString message = QStringLiteral("untouched");
    const bool ok = validateClipMasks(clip, &message);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(message, ok ? QStringLiteral("untouched") : error);
    QCOMPARE(validateClipMasks(clip, nullptr), ok);
}

void ClipRulesTest::parentBindings_data()
{
    QTest::addColumn<QJsonObject>("composition");
    QTest::addColumn<QString>("error");
    auto row = [](const char* name, const QJsonObject& comp, const char* error) {
        QTest::newRow(name) << comp << (error ? QString::fromUtf8(error) : QString());
    };

    row("no bindings", composition({layer("a"), layer("b", {}, "audio")}), nullptr);
    row("no clips", QJsonObject{}, nullptr);
    row("child and parent", composition({layer("child", "parent"), layer("parent")}), nullptr);
    // A controller may be a parent, and a text clip may be bound to it.
    row("controller parent", composition({layer("child", "ctl", "text"), layer("ctl", {}, "controller")}), nullptr);
    row("audio child", composition({layer("child", "parent", "audio"), layer("parent")}), kReference);
    row("adjustment child", composition({layer("child", "parent", "adjustment"), layer("parent")}), kReference);
    row("child without type", composition({layer("child", "parent", ""), layer("parent")}), kReference);
    row("audio parent", composition({layer("child", "parent"), layer("parent", {}, "audio")}), kReference);
    row("parent missing", composition({layer("child", "parent")}), kReference);
    // A clip with the id "" does exist here, so a plain lookup would find it. The empty id has to
    // be refused on its own account.
    row("parent id empty", composition({layer("child", ""), layer("")}), kReference);
    {
        QJsonObject child = layer("child");
        child["parentBinding"] = "parent";
        row("binding not an object", composition({child, layer("parent")}), kReference);
        child["parentBinding"] = QJsonValue::Null;
        row("binding null", composition({child, layer("parent")}), kReference);
    }
    {
        // A reference needs all its numbers present and of number type before their ranges matter,
        // so a missing or text value gives the type message.
        QJsonObject ref = reference();
        ref["scale"] = "1";
        row("reference scale as text", withReference(ref), kReferenceType);
        ref = reference();
        ref.remove("rotation");
        row("reference without rotation", withReference(ref), kReferenceType);
        row("reference missing", withReference(QJsonObject{}), kReferenceType);
    }
    // The scale must be above 0, but there is no larger minimum, so 1e-9 passes. The limit of 1e9
    // is inclusive and applies to the size of a value, so -2e9 fails too.
    row("reference scale 0", withReference(reference(0, 0, 0)), kReferenceRange);
    row("reference scale negative", withReference(reference(0, 0, -1)), kReferenceRange);
    row("reference scale 1e-9", withReference(reference(0, 0, 1e-9)), nullptr);
    row("reference x 1e9", withReference(reference(1e9)), nullptr);
    row("reference x beyond 1e9", withReference(reference(1.5e9)), kReferenceRange);
    row("reference rotation beyond 1e9", withReference(reference(0, 0, 1, -2e9)), kReferenceRange);
    // In a cycle every parent exists, so only following the chain upwards reveals it. The limit on
    // steps gives the same message.
    row("bound to itself", composition({layer("a", "a")}), kChain);
    row("two-clip cycle", composition({layer("a", "b"), layer("b", "a")}), kChain);
    row("three-clip cycle", composition({layer("a", "b"), layer("b", "c"), layer("c", "a")}), kChain);
    // From c0 the walk climbs 16 parents, which is just allowed. One more is refused although the
    // chain does end.
    row("16 parents", chain(16), nullptr);
    row("17 parents", chain(17), kChain);
    {
        // c0 is visited first; its walk meets c1's dangling parent.
        QJsonObject comp = composition({layer("c0", "c1"), layer("c1", "ghost")});
        // If c1 came first in the list, its own missing parent would be reported with kReference,
        // as in the "parent missing" row.
        row("ancestor's parent missing", comp, kForeign);
    }
    // A later clip with the same id stands for the id.
    row("duplicate id, later unbound", composition({layer("a", "zzz"), layer("a")}), nullptr);
    // The first p alone would be a valid parent. The refusal shows that the later audio clip is
    // the one found under that id.
    row("duplicate id, later audio parent",
        composition({layer("child", "p"), layer("p"), layer("p", {}, "audio")}), kReference);
}

void ClipRulesTest::parentBindings()
{
    QFETCH(QJsonObject, composition);
    QFETCH(QString, error);
    QString message = QStringLiteral("untouched");
    const bool ok = validateParentBindings(composition, &message);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(message, ok ? QStringLiteral("untouched") : error);
    QCOMPARE(validateParentBindings(composition, nullptr), ok);
}

void ClipRulesTest::transformValidity()
{
    QVERIFY(isValidTransform({}));
    QVERIFY(isValidTransform({1e9, -1e9, -1e9, 1e9}));
    QVERIFY(!isValidTransform({qInf(), 0, 1, 0}));
    // NaN needs its own row because every comparison with it is false, so a plain test for "too
    // large" would let it through.
    QVERIFY(!isValidTransform({0, qQNaN(), 1, 0}));
    // A double holds 1e9 + 1 exactly, so this value really is above the limit.
    QVERIFY(!isValidTransform({0, 0, 1, 1e9 + 1}));
    QVERIFY(isParentableType(QJsonObject{{"type", "controller"}}));
    QVERIFY(isParentableType(QJsonObject{{"type", "Audio"}})); // names compare with case
    QVERIFY(!isParentableType(QJsonObject{{"type", "adjustment"}}));
    // A type that is not text is refused, like the empty type in the table above.
    QVERIFY(!isParentableType(QJsonObject{{"type", 3}}));
}

// No application object is created, so nothing called from these tests may depend on one or on an
// event loop.
QTEST_APPLESS_MAIN(ClipRulesTest)
#include "tst_cliprules.moc"
