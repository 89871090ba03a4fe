/*
 * Checks validateMotionData on small JSON documents, and the lookup helpers beside it on single
 * values. Builder functions supply input that passes, and many rows change one thing in it, so a
 * refusal points to one rule. motionData_data pairs a document with the message expected for it,
 * and motionData runs the validator on that pair twice, with and without a place for the message.
 * Tracks are checked before follow and follow before privacy, so a row about a later part needs
 * the earlier ones valid.
 */
#include "common/testjson.h"
#include "document/motiondata.h"
#include "document/motiontracks.h"
#include "document/privacyregions.h"

#include <QJsonArray>
#include <QTest>

using namespace Studio;

namespace {

using testjson::object;

// The six places are time, two centre values, two size values and the valid flag. Rows that write
// out a sample by hand rely on the same order.
QJsonArray sample(double time, bool valid = true)
{
    return QJsonArray{time, 0.5, 0.5, 0.2, 0.1, valid};
}

// Times rise from 0 in steps of 0.04 and sourceEnd lies one step past the last: 3 samples give 0,
// 0.04 and 0.08 with sourceEnd 0.12. The gap is needed because a last sample equal to sourceEnd is
// refused.
QJsonObject motionTrack(int samples, const QString& id = "t1")
{
    QJsonArray list;
    for (int i = 0; i < samples; ++i)
        list.append(sample(i * 0.04));
    return QJsonObject{{"id", id}, {"name", "顔 #1"}, {"samples", list}, {"sourceEnd", samples * 0.04}};
}

QJsonObject withSample(const QJsonArray& replacement, int index = 1)
{
    QJsonObject track = motionTrack(3);
    QJsonArray list = track.value("samples").toArray();
    list[index] = replacement;
    // The list is a copy, so the replaced sample reaches the track only when it is stored back.
    track["samples"] = list;
    return track;
}

QJsonObject videoClip(const QString& id, const QJsonArray& tracks = {})
{
    QJsonObject clip{{"id", id}, {"type", "video"}};
    if (!tracks.isEmpty())
        clip["motionTracks"] = tracks;
    return clip;
}

QJsonObject documentOf(const QJsonObject& compositions)
{
    return QJsonObject{{"compositions", compositions}};
}

QJsonObject documentWith(const QList<QJsonObject>& clips)
{
    QJsonArray list;
    for (const QJsonObject& clip : clips)
        list.append(clip);
    return documentOf({{"main", QJsonObject{{"clips", list}}}});
}

QJsonObject tracked(const QJsonObject& track)
{
    return documentWith({videoClip("v", {track})});
}

// sourceId and trackId match the clip and track that follower() adds, so the reference resolves
// there. The row for a clip that follows itself reuses "v" as that clip's own id.
QJsonObject goodFollow()
{
    return object(R"({"sourceId": "v", "trackId": "t1", "offsetX": 0, "offsetY": 0, "referenceX": 0,
                      "referenceY": 0, "anchor": 0, "smoothing": 2, "hold": false})");
}

QJsonObject follower(const QJsonObject& follow, const char* type = "text")
{
    return documentWith({videoClip("v", {motionTrack(2)}), QJsonObject{{"id", "f"}, {"type", type}, {"follow", follow}}});
}

QJsonObject followWith(const char* key, const QJsonValue& value)
{
    QJsonObject follow = goodFollow();
    follow[key] = value;
    return follower(follow);
}

// An empty trackId is accepted and leaves the region independent of tracks. Neither enabled nor
// color is set, so the passing rows also show that both are optional.
QJsonObject goodRegion(const QString& id = "r1")
{
    QJsonObject region = object(R"({"trackId": "", "x": 0.1, "y": 0.2, "w": 0.3, "h": 0.4, "style": "mosaic",
                                    "shape": "rect", "strength": 24, "feather": 0.3, "padding": 0.3, "smoothing": 2,
                                    "hold": true})");
    region["id"] = id;
    return region;
}

QJsonObject regions(const QJsonArray& list, const char* type = "video")
{
    QJsonObject clip = videoClip("v", {motionTrack(2)});
    clip["type"] = type;
    // The QByteArray makes this a comparison of text, not of pointers. Other clip types lose the
    // track because, on an image clip for one, it fails with kTracking before privacy is looked
    // at, which would mask the result wanted here.
    if (QByteArray(type) != "video")
        clip.remove("motionTracks");
    clip["privacy"] = list;
    return documentWith({clip});
}

QJsonObject regionWith(const char* key, const QJsonValue& value)
{
    QJsonObject region = goodRegion();
    // Undefined stands for a missing key, while null is stored as a value. The trackId rows try
    // both.
    if (value.isUndefined())
        region.remove(key);
    else
        region[key] = value;
    return regions({region});
}

QJsonArray numberedRegions(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(goodRegion(QStringLiteral("r%1").arg(i)));
    return list;
}

// Clips each holding one track of `samples`, across compositions a and main.
QJsonObject totals(int first, int second)
{
    // Two tracks per clip keep every track under its own limit of 36000 samples, so just the
    // document's sum can fail: 30000 + 30000 + 30000 + 30001 is 120001. Both arguments must exceed
    // 30000 by at least 2, the fewest samples a track may have.
    QJsonObject a{{"clips", QJsonArray{videoClip("x1", {motionTrack(30000), motionTrack(first - 30000, "t2")})}}};
    QJsonObject main{{"clips", QJsonArray{videoClip("x2", {motionTrack(30000), motionTrack(second - 30000, "t2")})}}};
    return documentOf({{"a", a}, {"main", main}});
}

// The same text covers tracks, follow and the frame total, so a row that expects it cannot tell by
// the message which of these rules was hit.
const char* const kTracking = "トラッキングデータが不正、または保存上限（合計120000フレーム）を超えています";
const char* const kPrivacy = "モザイク・ぼかしの設定が不正です（1クリップ8か所まで）";

} // namespace

class MotionDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the table by its name, the slot's name plus _data, and runs it first. Renaming
    // one means renaming the other.
    void motionData_data();
    void motionData();
    void lookups();
};

void MotionDataTest::motionData_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("error");
    // A null error becomes an empty QString, which motionData reads as a document that must pass.
    auto row = [](const char* name, const QJsonObject& document, const char* error) {
        QTest::newRow(name) << document << (error ? QString::fromUtf8(error) : QString());
    };
    const QJsonValue absent = QJsonValue::Undefined;

    // tracks and samples
    row("no tracks", documentWith({videoClip("v")}), nullptr);
    row("empty document", QJsonObject{}, nullptr);
    row("image clip with no tracks", documentWith({QJsonObject{{"id", "i"}, {"type", "image"}, {"motionTracks", QJsonArray{}}}}),
        nullptr);
    row("image clip with a track",
        documentWith({QJsonObject{{"id", "i"}, {"type", "image"}, {"motionTracks", QJsonArray{motionTrack(2)}}}}), kTracking);
    row("tracks not a list", documentWith({QJsonObject{{"id", "v"}, {"type", "video"}, {"motionTracks", 5}}}), kTracking);
    // Distinct ids keep the duplicate rule out of play and two samples per track keep the total
    // small, so the count alone decides: 16 passes, 17 does not.
    row("16 tracks", [] {
        QJsonArray list;
        for (int i = 0; i < 16; ++i)
            list.append(motionTrack(2, QStringLiteral("t%1").arg(i)));
        return documentWith({videoClip("v", list)});
    }(), nullptr);
    row("17 tracks", [] {
        QJsonArray list;
        for (int i = 0; i < 17; ++i)
            list.append(motionTrack(2, QStringLiteral("t%1").arg(i)));
        return documentWith({videoClip("v", list)});
    }(), kTracking);
    row("2 samples", tracked(motionTrack(2)), nullptr);
    row("1 sample", tracked(motionTrack(1)), kTracking);
    row("36000 samples", tracked(motionTrack(36000)), nullptr);
    row("36001 samples", tracked(motionTrack(36001)), kTracking);
    row("two clips of 60000 each", totals(60000, 60000), nullptr);
    row("one sample more", totals(60000, 60001), kTracking);
    row("same id twice in a clip", documentWith({videoClip("v", {motionTrack(2), motionTrack(2)})}), kTracking);
    row("same id in two clips", documentWith({videoClip("v", {motionTrack(2)}), videoClip("w", {motionTrack(2)})}),
        nullptr);
    row("track id empty", tracked(motionTrack(2, "")), kTracking);
    row("track not an object", documentWith({videoClip("v", {5})}), kTracking);
    // The middle sample is replaced, giving times 0, 0 and 0.08. Times must rise strictly.
    row("equal sample times", tracked(withSample(sample(0))), kTracking);
    row("first sample at 0", tracked(motionTrack(2)), nullptr);
    // The third sample is at 2 * 0.04 = 0.08, equal to the new sourceEnd, so the end is exclusive.
    row("last sample at sourceEnd", [] {
        QJsonObject track = motionTrack(3);
        track["sourceEnd"] = 0.08;
        return tracked(track);
    }(), kTracking);
    row("sourceEnd missing", [] {
        QJsonObject track = motionTrack(3);
        track.remove("sourceEnd");
        return tracked(track);
    }(), kTracking);
    row("valid flag 1", tracked(withSample(QJsonArray{0.04, 0.5, 0.5, 0.2, 0.1, 1})), kTracking);
    row("valid flag false", tracked(withSample(sample(0.04, false))), nullptr);
    row("centre -1 and 2", tracked(withSample(QJsonArray{0.04, -1, 2, 0.2, 0.1, true})), nullptr);
    row("centre -1.0001", tracked(withSample(QJsonArray{0.04, -1.0001, 0.5, 0.2, 0.1, true})), kTracking);
    row("size 0", tracked(withSample(QJsonArray{0.04, 0.5, 0.5, 0, 0, true})), nullptr);
    row("size 2.1", tracked(withSample(QJsonArray{0.04, 0.5, 0.5, 2.1, 0, true})), kTracking);
    row("seven elements", tracked(withSample(QJsonArray{0.04, 0.5, 0.5, 0.2, 0.1, true, 0})), kTracking);
    row("number as text", tracked(withSample(QJsonArray{"0.04", 0.5, 0.5, 0.2, 0.1, true})), kTracking);
    // Index 0 is replaced so that the times still rise, -0.1, 0.04, 0.08, and the sign alone is at
    // fault.
    row("negative first time", tracked(withSample(sample(-0.1), 0)), kTracking);

    // follow
    row("follow", follower(goodFollow()), nullptr);
    // A follow may name a clip that is not in the document. A privacy region is stricter: its
    // trackId must be found in its own clip.
    row("follow without source clip", documentWith({QJsonObject{{"id", "f"}, {"type", "text"}, {"follow", goodFollow()}}}),
        nullptr);
    row("follow empty", follower(QJsonObject{}), kTracking);
    row("follow not an object", documentWith({QJsonObject{{"id", "f"}, {"type", "text"}, {"follow", 5}}}), kTracking);
    row("follow on an audio clip", follower(goodFollow(), "audio"), kTracking);
    row("follow on a tracked clip", documentWith({videoClip("v", {motionTrack(2)}), [] {
        QJsonObject clip = videoClip("f", {motionTrack(2)});
        clip["follow"] = goodFollow();
        return clip;
    }()}), kTracking);
    row("follow of itself", documentWith({[] {
        QJsonObject clip{{"id", "v"}, {"type", "text"}};
        clip["follow"] = goodFollow();
        return clip;
    }()}), kTracking);
    row("follow without track", followWith("trackId", ""), kTracking);
    row("offsetX 100000", followWith("offsetX", 100000), nullptr);
    row("offsetX 100001", followWith("offsetX", 100001), kTracking);
    row("referenceY as text", followWith("referenceY", "0"), kTracking);
    row("anchor 0.5", followWith("anchor", 0.5), nullptr);
    row("anchor 0.6", followWith("anchor", 0.6), kTracking);
    row("smoothing 2.5", followWith("smoothing", 2.5), nullptr);
    row("smoothing 16", followWith("smoothing", 16), kTracking);
    row("hold missing", [] {
        QJsonObject follow = goodFollow();
        follow.remove("hold");
        return follower(follow);
    }(), kTracking);

    // privacy
    row("privacy", regions(numberedRegions(8)), nullptr);
    row("nine regions", regions(numberedRegions(9)), kPrivacy);
    row("region on a text clip", regions({goodRegion()}, "text"), kPrivacy);
    row("no regions on a text clip", regions({}, "text"), nullptr);
    row("region on a composition clip", regions({goodRegion()}, "composition"), nullptr);
    row("privacy not a list", documentWith({QJsonObject{{"id", "v"}, {"type", "video"}, {"privacy", 5}}}), kPrivacy);
    row("style Mosaic", regionWith("style", "Mosaic"), kPrivacy);
    row("shape circle", regionWith("shape", "circle"), kPrivacy);
    row("strength 0.5", regionWith("strength", 0.5), kPrivacy);
    row("strength 1", regionWith("strength", 1), nullptr);
    row("w 0.0001", regionWith("w", 0.0001), nullptr);
    row("w 0.00009", regionWith("w", 0.00009), kPrivacy);
    row("x -1.5", regionWith("x", -1.5), kPrivacy);
    row("smoothing 2.5", regionWith("smoothing", 2.5), kPrivacy);
    row("padding 3.1", regionWith("padding", 3.1), kPrivacy);
    row("feather missing", regionWith("feather", absent), kPrivacy);
    row("hold missing", regionWith("hold", absent), kPrivacy);
    row("enabled false", regionWith("enabled", false), nullptr);
    row("enabled as text", regionWith("enabled", "no"), kPrivacy);
    row("color #00ff00", regionWith("color", "#00ff00"), nullptr);
    row("color of no colour", regionWith("color", "nothing"), kPrivacy);
    row("color number", regionWith("color", 5), kPrivacy);
    row("id of 64", regionWith("id", QString(64, u'r')), nullptr);
    row("id of 65", regionWith("id", QString(65, u'r')), kPrivacy);
    row("id empty", regionWith("id", ""), kPrivacy);
    row("same id twice", regions({goodRegion(), goodRegion()}), kPrivacy);
    // regions() gives the clip a track "t1", so this id resolves and "elsewhere" below does not.
    row("tracked region", regionWith("trackId", "t1"), nullptr);
    row("track of another clip", regionWith("trackId", "elsewhere"), kPrivacy);
    // Having no track is written as an empty string; a missing key or null is refused.
    row("trackId missing", regionWith("trackId", absent), kPrivacy);
    row("trackId null", regionWith("trackId", QJsonValue::Null), kPrivacy);

    // order: compositions in key order, then clips, tracks before follow before privacy
    row("privacy of 'a' before tracks of 'main'", documentOf({
        {"a", QJsonObject{{"clips", QJsonArray{QJsonObject{{"id", "p"}, {"type", "video"}, {"privacy", 5}}}}}},
        {"main", QJsonObject{{"clips", QJsonArray{videoClip("v", {motionTrack(1)})}}}},
    }), kPrivacy);
    // Both parts are faulty, so the message shows which check came first.
    row("tracks before privacy in one clip", [] {
        QJsonObject clip = videoClip("v", {motionTrack(1)});
        clip["privacy"] = 5;
        return documentWith({clip});
    }(), kTracking);
    row("follow before privacy in one clip", [] {
        QJsonObject clip{{"id", "f"}, {"type", "text"}, {"follow", 5}, {"privacy", QJsonArray{goodRegion()}}};
        return documentWith({clip});
    }(), kTracking);
}

void MotionDataTest::motionData()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, error);
    // The marker text proves that success leaves the message alone. If a bad document is accepted,
    // the first comparison still holds and the second one fails; if a good one is refused, the
    // first fails and prints the validator's text.
    QString message = QStringLiteral("untouched");
    const bool ok = validateMotionData(document, &message);
    QCOMPARE(message, ok ? QStringLiteral("untouched") : error);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(validateMotionData(document, nullptr), ok);
}

void MotionDataTest::lookups()
{
    // Both compositions hold a clip "x" and "b" is written first, yet "a" must win: QJsonObject
    // keeps its keys sorted, so the search does not follow the order of writing.
    const QJsonObject document = documentOf({
        {"b", QJsonObject{{"clips", QJsonArray{QJsonObject{{"id", "x"}, {"name", "in b"}}}}}},
        {"a", QJsonObject{{"clips", QJsonArray{QJsonObject{{"id", "x"}, {"name", "in a"}}}}}},
    });
    QCOMPARE(findClip(document, "x").value("name").toString(), QStringLiteral("in a"));
    QVERIFY(findClip(document, "X").isEmpty());
    QVERIFY(findClip(QJsonObject{}, "x").isEmpty());

    QVERIFY(numberInRange(1, 0, 1));
    QVERIFY(numberInRange(0, 0, 1));
    QVERIFY(!numberInRange(1.5, 0, 1));
    QVERIFY(!numberInRange("1", 0, 1));
    QVERIFY(!numberInRange(QJsonValue(), 0, 1));
    // Infinity is refused even where the upper bound is itself infinite, so a plain comparison
    // with the bounds is not enough.
    QVERIFY(!numberInRange(qInf(), 0, qInf()));

    const QJsonObject clip{{"motionTracks", QJsonArray{motionTrack(2, "t1"), motionTrack(5, "t2")}}};
    // The qualifier picks the function under test, since the builder above has the same name.
    QCOMPARE(Studio::motionTrack(clip, "t2").value("samples").toArray().size(), 5);
    QVERIFY(Studio::motionTrack(clip, "t3").isEmpty());
    QVERIFY(Studio::motionTrack(QJsonObject{}, "t1").isEmpty());

    const QJsonArray samples = motionTrack(5).value("samples").toArray(); // times 0, 0.04 .. 0.16
    // The result is a count of samples at or before the time, not an index: 0.1 covers 0, 0.04 and
    // 0.08 and gives 3, and a time equal to a sample's includes it.
    QCOMPARE(samplesUpTo(samples, -0.01), 0);
    QCOMPARE(samplesUpTo(samples, 0), 1);
    QCOMPARE(samplesUpTo(samples, 0.1), 3);
    QCOMPARE(samplesUpTo(samples, 0.16), 5);
    QCOMPARE(samplesUpTo(samples, 9), 5);
    QCOMPARE(samplesUpTo(QJsonArray{}, 1), 0);

    QString message;
    // A clip without a privacy key passes validateMotionData but fails here, so callers must check
    // that the key exists before they call this.
    QVERIFY(!validatePrivacy(QJsonObject{{"type", "video"}}, &message));
    QCOMPARE(message, QString::fromUtf8(kPrivacy));
    QVERIFY(!validatePrivacy(QJsonObject{{"type", "video"}}, nullptr));
}

QTEST_APPLESS_MAIN(MotionDataTest)
#include "tst_motiondata.moc"
