/*
 * Checks how masks are added, reshaped, keyed, removed and tied to motion tracking data. Most
 * tests put a small document in a Bench, edit it through its animation object, then read the
 * stored JSON back, so they cover what is saved as well as the returned success flag. The session
 * frame set before a call decides which mask key is written or which tracking sample becomes the
 * reference. The last test calls maskShapeAt directly on hand-built JSON, with no Bench.
 */
#include "animationbench.h"
#include "document/masks.h"

#include <QTest>

using namespace Studio;
using animationfixtures::Bench;
using timelinefixtures::clip;

namespace {

// The corners run in the same order as the rect preset, so two squares blend corner by corner:
// halfway between square(0.1, 0.9) and square(0.3, 0.7) is square(0.2, 0.8). The last four numbers
// of a point are zero here; the ellipse preset is where they are not.
QVariantList square(double from, double to)
{
    return QVariantList{QVariantList{from, from, 0, 0, 0, 0}, QVariantList{to, from, 0, 0, 0, 0},
                        QVariantList{to, to, 0, 0, 0, 0}, QVariantList{from, to, 0, 0, 0, 0}};
}

QJsonArray json(const QVariantList& points)
{
    return QJsonArray::fromVariantList(points);
}

QJsonObject maskAt(const Bench& b, int index)
{
    // Reads the document anew on each call, so an earlier result does not show later edits. An
    // index past the end gives an empty object, which makes a comparison fail instead of crashing.
    return b.clipById("s").value("masks").toArray().at(index).toObject();
}

// At 30 fps, source second t of the tracked clip shows on frame 30 t; the
// track covers seconds 1 to 2 with x rising by 0.1 a second.
QJsonObject trackedClip()
{
    // Eleven samples: i = 0 is second 1.0 with x 0.3, i = 5 is second 1.5 with x 0.35, and i = 10
    // is second 2.0 with x 0.4. The linking test relies on these values.
    QJsonArray samples;
    for (int i = 0; i <= 10; ++i)
        samples.append(QJsonArray{1 + i / 10.0, 0.3 + i / 100.0, 0.5, 0.1, 0.1, true});
    return clip("v", "video", 1, 0, 90,
                {{"motionTracks", QJsonArray{QJsonObject{{"id", "t1"}, {"label", "face"}, {"samples", samples}, {"sourceEnd", 3}}}}});
}

} // namespace

class TestMasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonArray>("points");
        const double k = 0.16569;
        const QJsonArray rect{QJsonArray{0.2, 0.2, 0, 0, 0, 0}, QJsonArray{0.8, 0.2, 0, 0, 0, 0},
                              QJsonArray{0.8, 0.8, 0, 0, 0, 0}, QJsonArray{0.2, 0.8, 0, 0, 0, 0}};
        QTest::newRow("ellipse") << "ellipse"
                                 << QJsonArray{QJsonArray{0.5, 0.2, -k, 0, k, 0}, QJsonArray{0.8, 0.5, 0, -k, 0, k},
                                               QJsonArray{0.5, 0.8, k, 0, -k, 0}, QJsonArray{0.2, 0.5, 0, k, 0, -k}};
        QTest::newRow("rect") << "rect" << rect;
        // An unknown kind is not refused: it gets the same points as rect.
        QTest::newRow("any other kind") << "star" << rect;
    }
    void presets()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonArray, points);
        Bench b({clip("s", "shape", 0, 0, 30)});
        QVERIFY(b.animation.addMask("s", kind, {}));
        // The whole object is compared, so an extra member such as an empty key list would fail as
        // well.
        QCOMPARE(maskAt(b, 0), (QJsonObject{{"points", points}, {"mode", "add"}}));
    }

    void pathPoints()
    {
        Bench b({clip("s", "shape", 0, 0, 30)});
        // Three points are just enough. Short points are filled up with zeros to six numbers, so
        // {0.5} is stored as (0.5, 0, 0, 0, 0, 0).
        QVERIFY(b.animation.addMask("s", "path", {QVariantList{0.1, 0.1}, QVariantList{0.9, 0.1}, QVariantList{0.5}}));
        QCOMPARE(maskAt(b, 0).value("points").toArray(),
                 (QJsonArray{QJsonArray{0.1, 0.1, 0, 0, 0, 0}, QJsonArray{0.9, 0.1, 0, 0, 0, 0},
                             QJsonArray{0.5, 0, 0, 0, 0, 0}}));
        QVariantList long_;
        // Each x stays below 1 (the last is 64/65), so it is the number of points, not their
        // position, that gets the list refused.
        for (int i = 0; i < 65; ++i)
            long_.append(QVariantList{i / 65.0, 0.5});
        QVERIFY(!b.animation.addMask("s", "path", long_));
        QCOMPARE(b.session.message(), QString("マスクには3点以上が必要です"));
        QVERIFY(!b.animation.addMask("s", "path", {QVariantList{0.1, 0.1}, QVariantList{0.2, 0.2}}));
        QCOMPARE(b.clipById("s").value("masks").toArray().size(), 1);
    }

    void fifthMaskAndLockedTrack()
    {
        Bench b({clip("s", "shape", 0, 0, 30)});
        for (int i = 0; i < 4; ++i)
            QVERIFY(b.animation.addMask("s", "rect", {}));
        // The snapshot shows that a refused fifth mask leaves the whole document as it was, not
        // just the mask list.
        const QJsonObject before = b.session.document();
        QVERIFY(!b.animation.addMask("s", "rect", {}));
        QCOMPARE(b.session.message(), QString("マスクは1つのクリップに4つまでです"));
        QCOMPARE(b.session.document(), before);
        // Locked only after the masks are in place, because a locked track refuses mask edits.
        // Index 0 exists, so the lock is what stops the removal.
        b.lock(0);
        QVERIFY(!b.animation.removeMask("s", 0));
        QCOMPARE(b.session.message(), QString("トラックがロックされています"));
        QCOMPARE(b.clipById("s").value("masks").toArray().size(), 4);
    }

    void keysAndPoints()
    {
        // Keys are stored in clip frames: session frame minus the start of 10 plus the offset of
        // 2. Session frame 30 is therefore 30 - 10 + 2 = 22.
        Bench b({clip("s", "shape", 0, 10, 40, {{"animationOffset", 2}})});
        QVERIFY(b.animation.addMask("s", "rect", {}));
        // Without keys the points are the shape.
        QVERIFY(b.animation.setMaskPoints("s", 0, square(0.1, 0.9)));
        QCOMPARE(maskAt(b, 0).value("points").toArray(), json(square(0.1, 0.9)));

        b.session.setFrame(10); // clip frame 2
        QVERIFY(b.animation.addMaskKey("s", 0));
        // A key already sits at clip frame 2, so adding another there fails.
        QVERIFY(!b.animation.addMaskKey("s", 0));
        b.session.setFrame(30); // clip frame 22
        // Once the mask has keys, new points go into a key at the current frame and no longer into
        // the mask's own points.
        QVERIFY(b.animation.setMaskPoints("s", 0, square(0.3, 0.7)));
        QJsonArray keys = maskAt(b, 0).value("keys").toArray();
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys.at(0).toObject().value("frame").toInt(), 2);
        QCOMPARE(keys.at(0).toObject().value("points").toArray(), json(square(0.1, 0.9)));
        QCOMPARE(keys.at(1).toObject().value("frame").toInt(), 22);

        // Between the keys: a new key, with the blended shape for addMaskKey.
        b.session.setFrame(20); // clip frame 12
        // Clip frame 12 lies halfway between 2 and 22, so 0.1 and 0.3 blend to 0.2, and 0.9 and
        // 0.7 to 0.8.
        QVERIFY(b.animation.addMaskKey("s", 0));
        keys = maskAt(b, 0).value("keys").toArray();
        QCOMPARE(keys.size(), 3);
        QCOMPARE(keys.at(1).toObject().value("frame").toInt(), 12);
        QCOMPARE(keys.at(1).toObject().value("points").toArray(), json(square(0.2, 0.8)));
        // At a key: replaced.
        QVERIFY(b.animation.setMaskPoints("s", 0, square(0.25, 0.75)));
        keys = maskAt(b, 0).value("keys").toArray();
        QCOMPARE(keys.size(), 3);
        QCOMPARE(keys.at(1).toObject().value("points").toArray(), json(square(0.25, 0.75)));
        // The mask's own points still hold the shape set before the first key.
        QCOMPARE(maskAt(b, 0).value("points").toArray(), json(square(0.1, 0.9)));

        // Beyond 5: refused silently.
        const QJsonObject before = b.session.document();
        QVariantList far = square(0.2, 0.8);
        // One coordinate out of range is enough to refuse the whole list.
        far[1] = QVariantList{5.01, 0.2, 0, 0, 0, 0};
        QVERIFY(!b.animation.setMaskPoints("s", 0, far));
        QVERIFY(!b.animation.setMaskPoints("s", 1, square(0.2, 0.8)));
        QVERIFY(b.session.message().isEmpty());
        QCOMPARE(b.session.document(), before);
    }

    void modeAndRemoval()
    {
        Bench b({clip("s", "shape", 0, 0, 30)});
        QVERIFY(b.animation.addMask("s", "rect", {}));
        QVERIFY(b.animation.addMask("s", "ellipse", {}));
        QVERIFY(b.animation.setMaskMode("s", 1, "subtract"));
        QCOMPARE(maskAt(b, 1).value("mode").toString(), QString("subtract"));
        QVERIFY(!b.animation.setMaskMode("s", 1, "cut"));
        // Two masks exist, so index 2 is just past the end.
        QVERIFY(!b.animation.setMaskMode("s", 2, "add"));
        QVERIFY(!b.animation.removeMask("s", 2));
        // Removal moves later masks down: the subtract mask from index 1 is now at index 0.
        QVERIFY(b.animation.removeMask("s", 0));
        QCOMPARE(maskAt(b, 0).value("mode").toString(), QString("subtract"));
    }

    void linking()
    {
        Bench b({clip("s", "shape", 0, 0, 90), trackedClip()});
        QVERIFY2(b.animation.addMask("s", "rect", {}), qPrintable(b.session.message()));
        b.session.setFrame(15); // second 0.5: the first sample holds
        QVERIFY(b.animation.linkMaskTrack("s", "v", "t1"));
        QCOMPARE(b.session.message(), QString("マスクを解析結果に追従させました"));
        const QJsonObject link = b.clipById("s").value("maskTrack").toObject();
        QCOMPARE(link.value("sourceId").toString(), QString("v"));
        QCOMPARE(link.value("referenceX").toDouble(), 0.3);

        // Linking again to the same track succeeds. Repeating it at another frame takes a new
        // reference, here x 0.35 at second 1.5, so the offset at that frame is zero.
        QVERIFY(b.animation.linkMaskTrack("s", "v", "t1"));
        b.session.setFrame(45); // second 1.5
        QVERIFY(b.animation.linkMaskTrack("s", "v", "t1"));
        QVariantMap here = b.animation.sample(b.clipById("s").toVariantMap(), 45);
        QCOMPARE(here.value("maskDx").toDouble(), 0.0);
        QCOMPARE(here.value("maskDy").toDouble(), 0.0);
        // Frame 60 is second 2, where x is 0.4: 0.4 - 0.35 gives 0.05.
        const QVariantMap later = b.animation.sample(b.clipById("s").toVariantMap(), 60);
        QVERIFY(qAbs(later.value("maskDx").toDouble() - 0.05) < 1e-9);

        QVERIFY(!b.animation.linkMaskTrack("s", "v", "missing"));
        QCOMPARE(b.session.message(),
                 QString("現在の再生位置に解析結果がありません。解析した範囲に再生位置を移動してください"));
        // Empty ids remove the link, and the member disappears from the clip instead of staying
        // behind empty.
        QVERIFY(b.animation.linkMaskTrack("s", "", ""));
        QVERIFY(!b.clipById("s").contains("maskTrack"));
    }

    void lastMaskTakesTheLink()
    {
        Bench b({clip("s", "shape", 0, 0, 90), trackedClip()});
        QVERIFY2(b.animation.addMask("s", "rect", {}), qPrintable(b.session.message()));
        // Frame 40 is second 1.33, inside the tracked range.
        b.session.setFrame(40);
        QVERIFY(b.animation.linkMaskTrack("s", "v", "t1"));
        QVERIFY(b.animation.removeMask("s", 0));
        QVERIFY(!b.clipById("s").contains("masks"));
        QVERIFY(!b.clipById("s").contains("maskTrack"));
    }

    void shapeBetweenKeys()
    {
        // The mask's own points differ from both keys, so a result taken from them by mistake
        // would show up.
        const QJsonObject mask{
            {"points", json(square(0, 1))},
            {"keys", QJsonArray{QJsonObject{{"frame", 0}, {"points", json(square(0.1, 0.9))}},
                                QJsonObject{{"frame", 10}, {"points", json(square(0.3, 0.7))}}}}};
        QCOMPARE(maskShapeAt(mask, 5), json(square(0.2, 0.8)));
        // Outside the keys the nearest key's shape holds; nothing is extrapolated.
        QCOMPARE(maskShapeAt(mask, -3), json(square(0.1, 0.9)));
        QCOMPARE(maskShapeAt(mask, 30), json(square(0.3, 0.7)));
        QVariantList five = square(0.3, 0.7);
        five.append(QVariantList{0.5, 0.5, 0, 0, 0, 0});
        QJsonObject uneven = mask;
        uneven["keys"] = QJsonArray{QJsonObject{{"frame", 0}, {"points", json(square(0.1, 0.9))}},
                                    QJsonObject{{"frame", 10}, {"points", json(five)}},
                                    QJsonObject{{"frame", 20}, {"points", json(square(0.3, 0.7))}}};
        // Shapes with different point counts do not blend: the earlier key's shape holds. Frame 10
        // still belongs to the stretch that starts at key 0, so the five points are expected at 15
        // but not yet at 10.
        QCOMPARE(maskShapeAt(uneven, 10), json(square(0.1, 0.9)));
        QCOMPARE(maskShapeAt(uneven, 15), json(five));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMasks)
#include "tst_masks.moc"
