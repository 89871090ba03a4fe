/*
 * Tests the keyframe edits of Project on one text clip: update, add, move, remove and curve. Every
 * test gets a new project, places its clip and selects it, since the edits name no clip and work
 * on the selection. Results are read back from the selected clip and compared as whole JSON
 * values, and the size of the undo stack tells an edit from a call that did nothing. The table of
 * transaction runs all five edits through refusal, lock, validation, undo and redo.
 */
#include "common/sessionfixture.h"
#include "document/limits.h"
#include "studio/project.h"
#include "project/projectfixtures.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Studio;

namespace {

// "curve" is written only when given. Comparisons take in the whole object, so a key expected
// without a curve fails if one was left behind.
QJsonObject key(int frame, double value, const QString& easing = "linear", const QJsonArray& curve = {})
{
    QJsonObject k{{"frame", frame}, {"value", value}, {"easing", easing}};
    if (!curve.isEmpty())
        k.insert("curve", curve);
    return k;
}

// A text clip on the caption track, keyed as given.
QJsonObject textClip(const QJsonObject& keyframes = {}, const QJsonObject& params = {})
{
    // Starting at 100, the clip has its local frame 0 there: a playhead at 105 means local frame
    // 5. setLocked locks this same track 2.
    return QJsonObject{{"id", "t"},        {"type", "text"},  {"track", 2},         {"start", 100},
                       {"duration", 300},  {"text", "字幕"},  {"keyframes", keyframes}, {"params", params}};
}

void place(Project& p, const QJsonObject& clip)
{
    EditSession& s = p.editSession();
    QJsonObject comp = s.composition();
    // Replaces all clips, so the one placed is the only one in the composition.
    comp["clips"] = QJsonArray{clip};
    // Placed without an undo entry, so the tests count only their own.
    QVERIFY(s.commitEdit([&] {
        s.storeComposition(comp);
        s.markChanged();
    }));
    // Without a selection the edits under test would do nothing.
    p.select(clip.value("id").toString());
}

QJsonObject keyframes(const Project& p)
{
    return p.editSession().selectedClip().value("keyframes").toObject();
}

QJsonArray keys(const Project& p, const QString& name)
{
    return keyframes(p).value(name).toArray();
}

// Keeps the stored order, so comparing the result also checks that the keys are sorted.
QList<int> frames(const QJsonArray& list)
{
    QList<int> result;
    for (const QJsonValue& k : list)
        result.append(k.toObject().value("frame").toInt());
    return result;
}

void setLocked(Project& p, bool locked)
{
    QJsonObject comp = p.editSession().composition();
    // Qt's JSON containers are values: each level is a copy, changed and then put back into the
    // one above. Leaving out one of these assignments would lose the lock.
    QJsonArray tracks = comp.value("tracks").toArray();
    QJsonObject track = tracks.at(2).toObject();
    track["locked"] = locked;
    tracks[2] = track;
    comp["tracks"] = tracks;
    fixtures::storeComposition(p.editSession(), comp);
}

using Edit = std::function<void(Project&)>;

} // namespace

// Lets a std::function travel through a test table's column. The macro must stand at global scope,
// hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(Edit)

class TestKeyframes : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> project;

private Q_SLOTS:
    void initTestCase() { fixtures::setIdentity(); }
    // Runs before every test function and every table row, so undo counts always start from an
    // empty stack.
    void init() { project = fixtures::newProject(); }
    void cleanup() { project.reset(); }

    void updateInsertsSortedAndReplacesSameFrame()
    {
        Project& p = *project;
        place(p, textClip({{"x", QJsonArray{key(0, 0), key(20, 20)}}}));
        // Frame 10 lies between the two existing keys and must be inserted there, not appended.
        p.updateKeyframe("x", 10, 5, "easeIn");
        QCOMPARE(frames(keys(p, "x")), (QList<int>{0, 10, 20}));
        // A second update on the same frame replaces value and easing instead of adding a key.
        p.updateKeyframe("x", 10, 7, "hold");
        QCOMPARE(frames(keys(p, "x")), (QList<int>{0, 10, 20}));
        QCOMPARE(keys(p, "x").at(1).toObject(), key(10, 7, "hold"));
        p.updateKeyframe("opacity", 3, 5, "linear");  // clamped to the range
        QCOMPARE(keys(p, "opacity").at(0).toObject(), key(3, 1, "linear"));
        // One step for each of the three updates; placing the clip added none.
        QCOMPARE(p.editSession().undoStack().size(), 3);
    }

    void updateKeepsOrDropsCurve_data()
    {
        QTest::addColumn<QJsonObject>("existing");
        QTest::addColumn<QString>("easing");
        QTest::addColumn<QJsonObject>("stored");
        // The second and fourth numbers lie outside 0 to 1 on purpose: a curve may overshoot and
        // must be kept as it is.
        const QJsonArray custom{0.1, -1, 0.9, 2};
        QTest::newRow("bezier keeps the custom curve")
            << key(10, 1, "bezier", custom) << "bezier" << key(10, 4, "bezier", custom);
        QTest::newRow("linear drops the curve") << key(10, 1, "bezier", custom) << "linear" << key(10, 4, "linear");
        QTest::newRow("bezier without curve gets the default")
            << key(10, 1, "easeIn") << "bezier" << key(10, 4, "bezier", {0.42, 0, 0.58, 1});
        // A curve needs four numbers, so this one counts as missing.
        QTest::newRow("three-number curve replaced by the default")
            << key(10, 1, "bezier", {0.1, 0.2, 0.3}) << "bezier" << key(10, 4, "bezier", {0.42, 0, 0.58, 1});
    }
    void updateKeepsOrDropsCurve()
    {
        QFETCH(QJsonObject, existing);
        QFETCH(QString, easing);
        QFETCH(QJsonObject, stored);
        Project& p = *project;
        place(p, textClip({{"x", QJsonArray{existing}}}));
        p.updateKeyframe("x", 10, 4, easing);
        // Compares the full list, which also shows that the key was replaced and not doubled.
        QCOMPARE(keys(p, "x"), QJsonArray{stored});
    }

    void addKeyframeRecordsTheValueAtThePlayhead()
    {
        Project& p = *project;
        place(p, textClip({{"x", QJsonArray{key(0, 0), key(10, 100)}}}, {{"y", 42}}));
        p.setFrame(105);  // local frame 5
        p.addKeyframe("x");
        // Halfway between 0 and 100 on linear keys gives 50. With no easing passed, "easeInOut" is
        // used.
        QCOMPARE(keys(p, "x").at(1).toObject(), key(5, 50, "easeInOut"));
        p.addKeyframe("y", "hold");  // no keys: the static value
        QCOMPARE(keys(p, "y"), QJsonArray{key(5, 42, "hold")});
        p.addKeyframe("fontSize", "linear");  // no keys, no static value: the default
        QCOMPARE(keys(p, "fontSize"), QJsonArray{key(5, 96, "linear")});
        // The existing key at 0 is replaced, and its value stays 0 because sampling before the
        // first key returns that key's value.
        p.setFrame(80);  // before the clip: key at 0 holding the value sampled at local -20
        p.addKeyframe("x", "linear");
        QCOMPARE(keys(p, "x").at(0).toObject(), key(0, 0, "linear"));
        const int before = int(p.editSession().undoStack().size());
        // An unknown parameter; like the misspelt easing after it, it must not leave an undo step.
        p.addKeyframe("volumeX");
        p.addKeyframe("x", "Linear");  // refused by the update's easing check
        QCOMPARE(int(p.editSession().undoStack().size()), before);
    }

    // The largest offset the validator lets through, with the playhead at the
    // last frame: the key lands at twice the frame limit, and nothing on the
    // way overflows (run under UndefinedBehaviorSanitizer to see it).
    void offsetsAtTheBound()
    {
        Project& p = *project;
        QJsonObject clip = textClip({{"x", QJsonArray{key(0, 0), key(10, 100)}}});
        // Starting at 0 and lasting kMaxFrames, the clip still covers the playhead at kLastFrame.
        // Its local frame there is kLastFrame plus the offset, twice kLastFrame.
        clip["start"] = 0;
        clip["duration"] = kMaxFrames;
        clip["animationOffset"] = kLastFrame;
        place(p, clip);
        // Confirms that the validator accepted the offset; otherwise the rest would run on a
        // different clip.
        QCOMPARE(p.editSession().selectedClip().value("animationOffset").toInt(), kLastFrame);
        p.setFrame(kLastFrame);
        // Far behind the last key, its value of 100 is held.
        QCOMPARE(p.evaluated("x"), 100.0);
        p.addKeyframe("x", "linear");
        QCOMPARE(frames(keys(p, "x")), (QList<int>{0, 10, 2 * kLastFrame}));
        // updateKeyframe takes the local frame directly and adds no offset, so this key lands
        // before the one just added.
        p.updateKeyframe("x", kLastFrame, 5, "linear");
        QCOMPARE(frames(keys(p, "x")), (QList<int>{0, 10, kLastFrame, 2 * kLastFrame}));
        // The largest int is refused, and the offset stored before remains.
        p.editSession().editClip("t", [](QJsonObject& c) { c["animationOffset"] = 2147483647; }, true);
        QCOMPARE(p.messageText(), QString("アニメーション開始位置が不正です"));
        QCOMPARE(p.editSession().selectedClip().value("animationOffset").toInt(), kLastFrame);
    }

    void addKeyframeAtNegativeLocalSamplesTheFirstKey()
    {
        Project& p = *project;
        // Unlike the test above, there is no key at 0 and the first value is not zero, so a
        // fallback to 0 would show.
        place(p, textClip({{"x", QJsonArray{key(10, 30), key(20, 60)}}}));
        p.setFrame(50);
        p.addKeyframe("x", "linear");
        QCOMPARE(frames(keys(p, "x")), (QList<int>{0, 10, 20}));
        // The playhead is at local -50. The key goes to 0 and takes 30, the value held before the
        // first key.
        QCOMPARE(keys(p, "x").at(0).toObject().value("value").toDouble(), 30.0);
    }

    void moveHeldBetweenNeighbours_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("result");
        QTest::addColumn<int>("index");
        // A key never reaches or passes its neighbour. Aimed at 5, the middle one stops at 11, one
        // frame after 10; aimed at 40, it stops at 29.
        QTest::newRow("middle before previous") << 20 << 5 << QList<int>{10, 11, 30} << 1;
        QTest::newRow("middle past next") << 20 << 40 << QList<int>{10, 29, 30} << 1;
        QTest::newRow("middle inside") << 20 << 25 << QList<int>{10, 25, 30} << 1;
        QTest::newRow("first to 0") << 10 << 0 << QList<int>{0, 20, 30} << 0;
        // The last key has no neighbour after it, so kMaxFrames is the bound. The largest int also
        // shows that the limiting does not overflow.
        QTest::newRow("last far out") << 30 << std::numeric_limits<int>::max() << QList<int>{10, 20, kMaxFrames} << 2;
    }
    void moveHeldBetweenNeighbours()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, result);
        QFETCH(int, index);
        Project& p = *project;
        // All three keys carry the curve, so the comparison at the end shows that a moved key
        // takes its easing and curve along.
        const QJsonArray custom{0.2, 0.1, 0.3, 0.9};
        place(p, textClip({{"x", QJsonArray{key(10, 1, "bezier", custom), key(20, 2, "bezier", custom),
                                            key(30, 3, "bezier", custom)}}}));
        p.moveKeyframe("x", from, to, 50);
        QCOMPARE(frames(keys(p, "x")), result);
        // The row's index tells where the moved key sits in the list; order never changes, because
        // keys cannot pass each other.
        QCOMPARE(keys(p, "x").at(index).toObject(), key(result.at(index), 50, "bezier", custom));
    }

    void moveClampsValueAndIgnoresMissingKey()
    {
        Project& p = *project;
        place(p, textClip({{"opacity", QJsonArray{key(0, 0), key(10, 1)}}}));
        p.moveKeyframe("opacity", 10, 12, 7);
        // The value 7 is cut to opacity's upper end of 1, while the free frame 12 is taken as
        // asked.
        QCOMPARE(keys(p, "opacity").at(1).toObject(), key(12, 1));
        const int before = int(p.editSession().undoStack().size());
        p.moveKeyframe("opacity", 5, 6, 0.5);  // no key at 5
        // A negative target is refused outright and not raised to 0. A value that is not a number
        // is refused too.
        p.moveKeyframe("opacity", 0, -1, 0.5);
        p.moveKeyframe("opacity", 0, 3, std::nan(""));
        QCOMPARE(int(p.editSession().undoStack().size()), before);
    }

    void removeKeepsTheOthersAndDropsEmptyLists()
    {
        Project& p = *project;
        place(p, textClip({{"x", QJsonArray{key(0, 1), key(5, 2)}}, {"y", QJsonArray{key(3, 4)}}}));
        p.removeKeyframe("x", 0);
        QCOMPARE(keys(p, "x"), QJsonArray{key(5, 2)});
        p.removeKeyframe("y", 3);
        // Removing the last key takes the parameter's entry with it instead of leaving an empty
        // list.
        QVERIFY(!keyframes(p).contains("y"));
        p.removeKeyframe("x", 5);
        // The "keyframes" object itself stays, empty, once the last parameter is gone.
        QVERIFY(p.editSession().selectedClip().contains("keyframes"));
        QCOMPARE(keyframes(p), QJsonObject{});
        const int before = int(p.editSession().undoStack().size());
        p.removeKeyframe("x", 5);  // no entry any more
        QCOMPARE(int(p.editSession().undoStack().size()), before);
    }

    void curveIsLimitedAndAlwaysWritten()
    {
        Project& p = *project;
        place(p, textClip({{"x", QJsonArray{key(0, 1), key(5, 2)}}}));
        // The first and third numbers are held within 0 to 1, the second and fourth within -2 to
        // 3, so (-1, -5, 2, 9) is stored as (0, -2, 1, 3). The easing turns from "linear" to
        // "bezier" with it.
        p.setKeyframeCurve("x", 0, -1, -5, 2, 9);
        QCOMPARE(keys(p, "x").at(0).toObject(), key(0, 1, "bezier", {0, -2, 1, 3}));
        const int before = int(p.editSession().undoStack().size());
        p.setKeyframeCurve("x", 3, 0.1, 0.1, 0.9, 0.9);  // no key at 3: unchanged list, no step
        QCOMPARE(int(p.editSession().undoStack().size()), before);
        p.setKeyframeCurve("y", 0, 0.1, 0.1, 0.9, 0.9);  // no list: an empty one, one step
        QVERIFY(keyframes(p).contains("y"));
        QCOMPARE(keys(p, "y"), QJsonArray{});
        QCOMPARE(int(p.editSession().undoStack().size()), before + 1);
        // An infinite number is refused, not limited like the large ones above, and so is an
        // unknown parameter.
        p.setKeyframeCurve("x", 0, std::numeric_limits<double>::infinity(), 0, 1, 1);
        p.setKeyframeCurve("nothing", 0, 0, 0, 1, 1);
        QCOMPARE(int(p.editSession().undoStack().size()), before + 1);
    }

    // One table for the whole family: refused arguments, a locked track, a
    // validation refusal, and undo/redo of an accepted edit.
    void transaction_data()
    {
        QTest::addColumn<Edit>("accepted");
        QTest::addColumn<Edit>("refused");
        // Only the capital letter differs between the two calls, so the refusal can come from
        // nothing but the easing name.
        QTest::newRow("update") << Edit([](Project& p) { p.updateKeyframe("x", 7, 3, "easeOut"); })
                                << Edit([](Project& p) { p.updateKeyframe("x", 7, 3, "EaseOut"); });
        QTest::newRow("add") << Edit([](Project& p) { p.addKeyframe("x", "back"); })
                             << Edit([](Project& p) { p.addKeyframe("nope", "back"); });
        QTest::newRow("move") << Edit([](Project& p) { p.moveKeyframe("x", 10, 12, 3); })
                              << Edit([](Project& p) { p.moveKeyframe("x", 10, -1, 3); });
        // There is no key at 11, so this refusal is a removal that finds nothing.
        QTest::newRow("remove") << Edit([](Project& p) { p.removeKeyframe("x", 10); })
                                << Edit([](Project& p) { p.removeKeyframe("x", 11); });
        QTest::newRow("curve") << Edit([](Project& p) { p.setKeyframeCurve("x", 10, 0.1, 0.2, 0.3, 0.4); })
                               << Edit([](Project& p) { p.setKeyframeCurve("x", 10, std::nan(""), 0.2, 0.3, 0.4); });
    }
    void transaction()
    {
        QFETCH(Edit, accepted);
        QFETCH(Edit, refused);
        Project& p = *project;
        place(p, textClip({{"x", QJsonArray{key(0, 0), key(10, 9)}}}));
        // Local frame 2 has no key, so the "add" row inserts one instead of replacing.
        p.setFrame(102);
        const QJsonObject original = p.editSession().document();

        // The stages run from refusals to the accepted edit, because the first three require an
        // undo stack that is still empty. The message is cleared so that the check below sees only
        // what the refused call leaves.
        p.clearMessage();
        refused(p);
        QCOMPARE(p.editSession().document(), original);
        QVERIFY(p.editSession().undoStack().isEmpty());
        QVERIFY(p.messageText().isEmpty());

        setLocked(p, true);
        // Taken after locking, since the lock itself is part of the document.
        const QJsonObject locked = p.editSession().document();
        accepted(p);
        QCOMPARE(p.editSession().document(), locked);
        // The same edit that succeeds further down is stopped here with a message, whereas bad
        // arguments were refused silently.
        QCOMPARE(p.messageText(), QString("トラックがロックされています"));
        QVERIFY(p.editSession().undoStack().isEmpty());
        setLocked(p, false);

        // A fault elsewhere in the clip makes the validator refuse the whole edit.
        QJsonObject comp = p.editSession().composition();
        QJsonArray clips = comp.value("clips").toArray();
        QJsonObject broken = clips.at(0).toObject();
        QJsonObject brokenKeys = broken.value("keyframes").toObject();
        // Two keys on frame 3 break the rule of one key per frame. They sit on y, while the edits
        // work on x, so the refusal must come from checking the clip as a whole.
        brokenKeys["y"] = QJsonArray{key(3, 0), key(3, 1)};
        broken["keyframes"] = brokenKeys;
        clips[0] = broken;
        comp["clips"] = clips;
        // Stored through the fixture, which lets the faulty clip into the document; commitEdit
        // would refuse it.
        fixtures::storeComposition(p.editSession(), comp);
        const QJsonObject invalid = p.editSession().document();
        const int revision = p.revisionNumber();
        accepted(p);
        QCOMPARE(p.editSession().document(), invalid);
        // A refused edit must not raise the revision either.
        QCOMPARE(p.revisionNumber(), revision);
        QCOMPARE(p.messageText(), QString("キーフレームが不正です"));
        QVERIFY(p.editSession().undoStack().isEmpty());

        // Takes the fault out again. The selection has to survive this, as the accepted edit
        // depends on it.
        fixtures::setDocument(p.editSession(), original);
        accepted(p);
        QVERIFY(p.editSession().document() != original);
        QCOMPARE(p.editSession().undoStack().size(), 1);
        const QJsonObject changed = p.editSession().document();
        // Undo and redo are compared with whole documents, so a change outside the edited key
        // would be noticed too.
        p.undo();
        QCOMPARE(p.editSession().document(), original);
        p.redo();
        QCOMPARE(p.editSession().document(), changed);
    }

    void nothingSelectedDoesNothing()
    {
        Project& p = *project;
        place(p, textClip({{"x", QJsonArray{key(0, 0)}}}));
        // An empty id clears the selection that place made.
        p.select("");
        const QJsonObject original = p.editSession().document();
        // All five edits with valid arguments for the placed clip, so the missing selection is the
        // only reason for them to do nothing.
        p.updateKeyframe("x", 3, 1, "linear");
        p.addKeyframe("x");
        p.moveKeyframe("x", 0, 2, 1);
        p.removeKeyframe("x", 0);
        p.setKeyframeCurve("x", 0, 0, 0, 1, 1);
        QCOMPARE(p.editSession().document(), original);
        QVERIFY(p.editSession().undoStack().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeyframes)
#include "tst_keyframes.moc"
