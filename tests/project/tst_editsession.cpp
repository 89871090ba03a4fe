/*
 * Tests the editing session: changes to the project document run as a function inside commitEdit
 * or change, and are either kept and reported once or refused and rolled back whole. Most tests
 * bring a session to a known state, attach counters through watch, make one change and compare a
 * captured state with the one before. Further tests cover undo and redo, linked clips, opening
 * compositions and the readers. The last group compares the session's validator, which may skip
 * clips it has already passed, with a full validation on a fresh thread.
 */
#include "common/sessionfixture.h"
#include "common/testjson.h"
#include "document/cliptime.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/validate.h"
#include "document/validatefixtures.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QTest>

#include <thread>

using namespace Studio;

namespace {

// Everything a refused change must give back, in one comparable value.
struct State {
    // The message and the state stamp are left out on purpose: a refusal sets the first and
    // advances the second, so neither comes back.
    QJsonObject document;
    QString selectedId;
    QStringList further;
    QString composition;
    int undo = 0;
    int redo = 0;
    int revision = 0;
    bool dirty = false;
    int frame = 0;
    bool operator==(const State& other) const
    {
        return document == other.document && selectedId == other.selectedId && further == other.further
               && composition == other.composition && undo == other.undo && redo == other.redo
               && revision == other.revision && dirty == other.dirty && frame == other.frame;
    }
};

State capture(const EditSession& s)
{
    // The two stacks are compared by size alone. The casts are needed because brace initialisation
    // does not allow narrowing a qsizetype to int.
    return {s.document(), s.selectedId(),        s.furtherSelectedIds(), s.currentComposition(), int(s.undoStack().size()),
            int(s.redoStack().size()), s.revision(), s.isDirty(), s.frame()};
}

// What the session reports to the floor above.
struct Reports {
    // One entry for each call of the changed service, so the length of the list counts the reports
    // and the entries tell what was in them.
    QList<Changes> changes;
    int messages = 0;
};

// Tests call this after their set-up so that only the change under test is counted. The services
// keep a reference to reports, which therefore has to live as long as the session can still
// report.
void watch(EditSession& session, Reports& reports)
{
    EditSession::Services services;
    services.changed = [&reports](Changes c) { reports.changes.append(c); };
    services.messageChanged = [&reports] { ++reports.messages; };
    session.setServices(services);
}

// Media clips need an asset of the document behind them; placeClips adds it.
QJsonObject clip(const QString& id, int track, int start, int duration)
{
    return QJsonObject{{"id", id},       {"type", "video"},       {"assetId", "media"},
                       {"track", track}, {"start", start},        {"duration", duration}};
}

// Puts clips into the current composition as one undoable, validated edit.
void placeClips(EditSession& s, const QList<QJsonObject>& clips)
{
    QJsonObject comp = s.composition();
    QJsonArray array = comp.value("clips").toArray();
    for (const QJsonObject& c : clips)
        array.append(c);
    comp["clips"] = array;
    // A failing QVERIFY in a helper leaves only the helper; the calling test goes on after it.
    QVERIFY(s.commitEdit([&] {
        // The undo entry comes before the first write, so that it holds the state without the new
        // clips.
        s.pushUndo();
        // The shared asset is added once; a second call finds it and leaves the asset list alone.
        if (assetById(s.document(), "media").isEmpty())
            s.editDocument()["assets"] =
                QJsonArray{QJsonObject{{"id", "media"}, {"type", "video"}, {"duration", 600}}};
        s.storeComposition(comp);
        s.markChanged();
    }));
}

void setTrackLocked(EditSession& s, int track, bool locked)
{
    QJsonObject comp = s.composition();
    QJsonArray tracks = comp.value("tracks").toArray();
    // track is an index into the list and has to name an existing track.
    QJsonObject t = tracks.at(track).toObject();
    t["locked"] = locked;
    tracks[track] = t;
    comp["tracks"] = tracks;
    fixtures::storeComposition(s, comp);
}

// What a kept edit of the document reports. FrameChanged is part of it even when the playhead has
// not moved; opening a composition reports the same without DocumentEdited.
constexpr Changes kEdit = ProjectChanged | SelectionChanged | FrameChanged | DocumentEdited;

// Valid clips on either side of a document's own clips in "main"; the same
// values in every document made with them, so that a validation after the
// first takes their passing over instead of testing them again.
QJsonArray aroundClips()
{
    QJsonArray clips;
    for (int i = 0; i < 40; ++i) {
        QJsonObject clip = validatefixtures::baseClip();
        // Ids of their own keep these clips from clashing with those of the documents they are put
        // into.
        clip["id"] = QStringLiteral("around-%1").arg(i);
        clip["start"] = 100 + i;
        clip["params"] = QJsonObject{{"opacity", 0.5}};
        clips.append(clip);
    }
    return clips;
}

// The document with around's first half before the clips of "main" and the
// rest after them; unchanged when "main" has no clip list.
QJsonObject withClipsAround(QJsonObject document, const QJsonArray& around)
{
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    if (!main.value("clips").isArray())
        return document;
    QJsonArray clips;
    // With 40 clips around, 20 go before and 20 after, so a faulty clip in the middle has passed
    // neighbours on both sides.
    for (qsizetype i = 0; i < around.size() / 2; ++i)
        clips.append(around.at(i));
    for (const QJsonValue& clip : main.value("clips").toArray())
        clips.append(clip);
    for (qsizetype i = around.size() / 2; i < around.size(); ++i)
        clips.append(around.at(i));
    main["clips"] = clips;
    compositions["main"] = main;
    document["compositions"] = compositions;
    return document;
}

// The document without the clips of "main".
QJsonObject withoutMainClips(QJsonObject document)
{
    // QJsonObject values are copies, so the changed composition has to be written back level by
    // level: main, compositions, document.
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    main.remove("clips");
    compositions["main"] = main;
    document["compositions"] = compositions;
    return document;
}

// The document as the session's own through a validated change, as a project
// is opened: the session's validator has passed it.
void openValidated(EditSession& s, const QJsonObject& document)
{
    // Going through commitEdit is the point of this helper: the change is validated, so the
    // session's validator has met each clip before the test makes its own change.
    QVERIFY(s.commitEdit([&] {
        s.setDocument(document);
        s.markChanged();
    }));
}

// The message of validating document on a thread of its own, which has
// validated nothing before and so runs every test of every clip.
QString fullValidation(const QJsonObject& document)
{
    // Stays "valid" unless the validation writes a message, so an unexpected pass shows up as a
    // readable mismatch.
    QString message = QStringLiteral("valid");
    // Joining at once keeps the captured references valid and makes the message ready to read on
    // return.
    std::thread([&] { validateDocument(document, &message); }).join();
    return message;
}

} // namespace

class TestEditSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        EditSession s;
        QCOMPARE(s.document(), defaultDocument());
        QCOMPARE(s.currentComposition(), QString("main"));
        QVERIFY(!s.canUndo());
        QVERIFY(!s.isDirty());
        QCOMPARE(s.revision(), 0);
        QVERIFY(s.linkedEditing());
    }

    // A refused change reports nothing but its message and gives everything back,
    // also the playhead it moved.
    void refusedChangeRestoresEverything_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        // Each row breaks one key at the root of the document and names the message expected for
        // it.
        QTest::newRow("schema") << "schemaVersion" << QJsonValue(2) << "未対応のプロジェクト形式です";
        QTest::newRow("odd width") << "width" << QJsonValue(1919) << "解像度またはフレームレートが不正です";
        QTest::newRow("rate") << "fpsNumerator" << QJsonValue(121) << "解像度またはフレームレートが不正です";
        QTest::newRow("background") << "background" << QJsonValue("not a colour") << "背景色が不正です";
        QTest::newRow("no main") << "compositions" << QJsonValue(QJsonObject{}) << "メインシーケンスがありません";
    }
    void refusedChangeRestoresEverything()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        EditSession s;

        // Two clips are needed so that the selection has a main clip and a further one to restore.
        placeClips(s, {clip("a", 0, 0, 30), clip("b", 1, 0, 30)});
        s.undo();
        s.redo();
        s.undo();  // one entry on each stack now
        s.redo();
        s.change([&] { s.setSelection("a", {"b"}); }, EditSession::Check::Trusted);
        s.setFrame(12);
        const State before = capture(s);
        // With something on the undo stack, an entry left over from the refused change would show
        // as a different size.
        QVERIFY(before.undo > 0);

        Reports reports;
        watch(s, reports);
        const quint64 stamp = s.stateStamp();
        const bool kept = s.commitEdit([&] {
            // The change touches each kind of state on its way: undo stack, document, selection,
            // playhead and revision. Only the new value of the key is at fault.
            s.pushUndo();
            s.editDocument()[key] = value;
            s.setSelection("b");
            s.setPlayhead(20);
            s.markChanged();
        });
        QVERIFY(!kept);
        QVERIFY(capture(s) == before);
        // Although the content is back, the stamp must not return to its old value: the refused
        // content may have been cached under a stamp in between.
        QVERIFY(s.stateStamp() > stamp);  // caches of the refused state are never reused
        QCOMPARE(s.message(), message);
        QVERIFY(reports.changes.isEmpty());
        QCOMPARE(reports.messages, 1);
    }

    void keptChangeReportsOnce()
    {
        EditSession s;
        Reports reports;
        watch(s, reports);
        const int revision = s.revision();
        QVERIFY(s.commitEdit([&] {
            s.pushUndo();
            s.editDocument()["name"] = "one";
            s.markChanged();
            s.editDocument()["name"] = "two";
            // Marking twice within one change must still raise the revision by one and send a
            // single report.
            s.markChanged();
        }));
        QCOMPARE(reports.changes, QList<Changes>{kEdit});
        QCOMPARE(s.revision(), revision + 1);
        QVERIFY(s.isDirty());
        QCOMPARE(reports.messages, 0);
    }

    // An inner change that is refused takes back only what it did; the outer one
    // goes on and reports once.
    void nestedRefusalKeepsTheOuterChange()
    {
        EditSession s;
        Reports reports;
        watch(s, reports);
        QVERIFY(s.change([&] {
            s.editDocument()["name"] = "outer";
            s.markChanged();
            // The inner change is checked by itself when it ends. Its odd width is taken back to
            // 1920 while the name written before it stays, as the outer change is still running.
            QVERIFY(!s.commitEdit([&] { s.editDocument()["width"] = 1919; }));
        }, EditSession::Check::Validate));
        QCOMPARE(s.document().value("name").toString(), QString("outer"));
        QCOMPARE(s.document().value("width").toInt(), 1920);
        QCOMPARE(reports.changes, QList<Changes>{kEdit});
        // The one message comes from the inner refusal; the outer change is kept and adds none.
        QCOMPARE(reports.messages, 1);
    }

    void refusedStepsTakeTheWholeChangeBack()
    {
        // An edit of several kept steps, the last refused by hand: all go.
        EditSession s;
        Reports reports;
        watch(s, reports);
        const QJsonObject before = s.document();
        QVERIFY(!s.change([&] {
            s.pushUndo();
            // This step is valid and kept on its own, yet it must vanish with the outer change
            // that encloses it, together with its selection and its revision.
            QVERIFY(s.commitEdit([&] {
                s.editDocument()["name"] = "first step";
                s.setSelection("someone");
                s.markChanged();
            }));
            // The refusal counts even though the change runs as Trusted: skipping the validation
            // does not mean that the change is kept.
            s.refuse("second step failed");
        }, EditSession::Check::Trusted));
        QCOMPARE(s.document(), before);
        QVERIFY(!s.canUndo());
        QCOMPARE(s.selectedId(), QString());
        QCOMPARE(s.revision(), 0);
        QCOMPARE(s.message(), QString("second step failed"));
        QVERIFY(reports.changes.isEmpty());
        // A refused inner change leaves the outer one going on.
        QVERIFY(s.change([&] {
            s.editDocument()["name"] = "outer";
            s.markChanged();
            QVERIFY(!s.change([&] { s.refuse("inner"); }));
        }, EditSession::Check::Validate));
        QCOMPARE(s.document().value("name").toString(), QString("outer"));
    }

    void undoStackIsCappedAndRedoClearedByNewEdit()
    {
        EditSession s;
        // Each entry holds the state before its edit. 101 edits make 101 entries, one above the
        // cap of 100, so the oldest one, the untouched document, drops out.
        for (int i = 0; i < 101; ++i) {
            s.change([&] {
                s.pushUndo();
                s.editDocument()["name"] = QString::number(i);
                s.markChanged();
            }, EditSession::Check::Trusted);
        }
        QCOMPARE(s.undoStack().size(), 100);
        // The oldest entry left was taken before the second edit, when the name was already "0".
        QCOMPARE(s.undoStack().first().document.value("name").toString(), QString("0"));

        for (int i = 0; i < 100; ++i)
            s.undo();
        // The name goes back from "100" to "0" in 100 steps, and each step moves one state to the
        // redo stack.
        QVERIFY(!s.canUndo());
        QCOMPARE(s.document().value("name").toString(), QString("0"));  // the original state is gone
        QCOMPARE(s.redoStack().size(), 100);

        s.redo();
        QCOMPARE(s.document().value("name").toString(), QString("1"));
        // Taking an undo entry is enough to clear the redo stack; the document need not change.
        s.change([&] { s.pushUndo(); }, EditSession::Check::Trusted);
        QVERIFY(s.redoStack().isEmpty());
    }

    void restoreFallsBackToMainAndClampsPlayhead()
    {
        EditSession s;
        // The clip ends at frame 300, which makes 250 a valid playhead position in this document.
        placeClips(s, {clip("long", 0, 0, 300)});
        const QJsonObject withLongMain = s.document();
        s.setFrame(250);

        // A state whose current composition no longer exists opens "main".
        s.restoreSnapshot(EditSession::Snapshot{withLongMain, "long", "gone"});
        QCOMPARE(s.currentComposition(), QString("main"));
        QCOMPARE(s.selectedId(), QString("long"));
        // The frame is inside the restored composition and so stays where it was, though the
        // composition's name had to be replaced.
        QCOMPARE(s.frame(), 250);

        // The playhead is clamped to the last frame of the restored composition.
        s.restoreSnapshot(EditSession::Snapshot{defaultDocument(), {}, "main"});
        QCOMPARE(s.frame(), 0);

        // undo and redo go through the same restore.
        s.setFrame(250);
        s.undo();
        QCOMPARE(s.frame(), 0);
        // The only undo entry comes from placeClips, as restoring a snapshot directly adds none.
        QCOMPARE(s.redoStack().size(), 1);
    }

    void restoreStopsPlaybackAndRegistersMedia()
    {
        EditSession s;
        QStringList calls;
        EditSession::Services services;
        services.stopPlayback = [&] { calls.append("stop"); };
        services.registerMedia = [&](bool reset) { calls.append(reset ? "reset" : "refresh"); };
        s.setServices(services);
        placeClips(s, {clip("v", 0, 0, 30)});
        // An ordinary edit calls neither service, even one that brings in a new asset.
        QVERIFY(calls.isEmpty());
        s.undo();
        // Playback stops before the media are registered, and registration is a refresh, not a
        // reset.
        QCOMPARE(calls, (QStringList{"stop", "refresh"}));
    }

    void linkedPartnerFollowsTimingEdits_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QJsonObject>("partnerAfter");
        // The partner's timing before the edit. Rows start from it and replace the values that
        // should follow.
        const QJsonObject partner{{"start", 100}, {"duration", 50}, {"sourceIn", 2.0}, {"speed", 1.0},
                                  {"animationOffset", 0}};
        auto with = [&](std::initializer_list<std::pair<const char*, QJsonValue>> values) {
            QJsonObject o = partner;
            for (const auto& [k, v] : values)
                o[QString::fromLatin1(k)] = v;
            return o;
        };
        // The start moves by 10 and the length shrinks by 10, so both clips still end at frame
        // 150.
        QTest::newRow("trim start") << QJsonObject{{"start", 110}, {"duration", 40}} << true
                                    << with({{"start", 110}, {"duration", 40}});
        // The video moves from 4.0 to 5.0 in its source, which at speed 2 is 0.5 s of playing
        // time. The partner runs at speed 1 and so moves by 0.5, from 2.0 to 2.5.
        QTest::newRow("sourceIn at speed 2") << QJsonObject{{"sourceIn", 5.0}} << true
                                             << with({{"sourceIn", 2.5}});
        // The speed is carried as a ratio: 4.0 / 2.0 doubles the partner's 1.0 to 2.0, not to 4.0.
        QTest::newRow("speed") << QJsonObject{{"speed", 4.0}} << true << with({{"speed", 2.0}});
        // The animation offset follows the partner when the start changes with it; changed alone,
        // as in the row "offset alone", it stays with the edited clip.
        QTest::newRow("offset carried") << QJsonObject{{"start", 101}, {"animationOffset", 3}} << true
                                        << with({{"start", 101}, {"animationOffset", 3}});
        QTest::newRow("offset alone") << QJsonObject{{"animationOffset", 3}} << true << partner;
        QTest::newRow("linking off") << QJsonObject{{"start", 110}} << false << partner;
    }
    void linkedPartnerFollowsTimingEdits()
    {
        QFETCH(QJsonObject, change);
        QFETCH(bool, linked);
        QFETCH(QJsonObject, partnerAfter);
        EditSession s;
        QJsonObject video = clip("v", 0, 100, 50);
        video["linkId"] = "L";
        video["sourceIn"] = 4.0;
        video["speed"] = 2.0;
        video["animationOffset"] = 0;
        QJsonObject audio = clip("a", 3, 100, 50);
        audio["type"] = "audio";
        audio["linkId"] = "L";
        audio["sourceIn"] = 2.0;
        audio["speed"] = 1.0;
        audio["animationOffset"] = 0;
        placeClips(s, {video, audio});
        s.setLinkedEditing(linked);

        const int undoBefore = int(s.undoStack().size());
        s.editClip("v", [&](QJsonObject& c) {
            for (auto it = change.begin(); it != change.end(); ++it)
                c[it.key()] = it.value();
        }, true);
        // Both clips change in one undo step, so a single undo brings the pair back.
        QCOMPARE(int(s.undoStack().size()), undoBefore + 1);
        const QJsonObject after = fixtures::clipById(s, "a");
        // Comparing as doubles lets whole numbers such as the start and fractions such as sourceIn
        // share one loop.
        for (auto it = partnerAfter.begin(); it != partnerAfter.end(); ++it)
            QCOMPARE(after.value(it.key()).toDouble(), it.value().toDouble());
    }

    void editClipRefusals_data()
    {
        QTest::addColumn<int>("lockedTrack");
        QTest::addColumn<QString>("message");
        // The video lies on track 0 and its linked audio on track 3. A lock on either refuses the
        // whole edit, with a message that tells which of the two it was.
        QTest::newRow("own track") << 0 << "トラックがロックされています";
        QTest::newRow("partner track") << 3 << "連動するクリップのトラックがロックされています";
    }
    void editClipRefusals()
    {
        QFETCH(int, lockedTrack);
        QFETCH(QString, message);
        EditSession s;
        QJsonObject video = clip("v", 0, 0, 50);
        video["linkId"] = "L";
        QJsonObject audio = clip("a", 3, 0, 50);
        audio["type"] = "audio";
        audio["linkId"] = "L";
        placeClips(s, {video, audio});
        // The lock comes after the clips are placed and before the state is captured, so that only
        // the edit below meets it.
        setTrackLocked(s, lockedTrack, true);
        const State before = capture(s);
        Reports reports;
        watch(s, reports);
        s.editClip("v", [](QJsonObject& c) { c["start"] = 10; }, true);
        QVERIFY(capture(s) == before);
        QCOMPARE(s.message(), message);
        QCOMPARE(reports.messages, 1);
        QVERIFY(reports.changes.isEmpty());
    }

    void editClipWithoutEffect_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("start");
        QTest::newRow("unknown id") << "missing" << 10;
        QTest::newRow("same value") << "v" << 0;
    }
    void editClipWithoutEffect()
    {
        QFETCH(QString, id);
        QFETCH(int, start);
        EditSession s;
        placeClips(s, {clip("v", 0, 0, 50)});
        const State before = capture(s);
        Reports reports;
        watch(s, reports);
        // The edit asks for an undo entry, but none may appear: an unknown id has no clip to edit,
        // and a start of 0 leaves the clip equal to what it was.
        s.editClip(id, [&](QJsonObject& c) { c["start"] = start; }, true);
        QVERIFY(capture(s) == before);
        QVERIFY(reports.changes.isEmpty());
        QCOMPARE(reports.messages, 0);
    }

    void editClipWithoutUndoIsPartOfTheOuterChange()
    {
        EditSession s;
        placeClips(s, {clip("v", 0, 0, 50)});
        const int undoBefore = int(s.undoStack().size());
        Reports reports;
        watch(s, reports);
        QVERIFY(s.commitEdit([&] {
            s.pushUndo();
            // With false the edit takes no undo entry of its own. The pushUndo above covers both
            // edits, so one undo reverts the two together.
            s.editClip("v", [](QJsonObject& c) { c["duration"] = 80; }, false);
            s.editClip("v", [](QJsonObject& c) { c["start"] = 5; }, false);
        }));
        QCOMPARE(int(s.undoStack().size()), undoBefore + 1);
        // Nothing here sets the composition's duration: it follows the end of the clip, 5 + 80 =
        // 85.
        QCOMPARE(s.composition().value("duration").toInt(), 85);
        QCOMPARE(reports.changes, QList<Changes>{kEdit});
    }

    void notifyReportsRepeatedText()
    {
        EditSession s;
        Reports reports;
        watch(s, reports);
        s.notify("同じ");
        // The same text again is still reported, so that a message repeated by a second attempt is
        // shown again. Clearing counts as the third report.
        s.notify("同じ");
        s.clearMessage();
        QCOMPARE(reports.messages, 3);
        QVERIFY(s.message().isEmpty());
    }

    void configureDropFrameRule_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<bool>("kept");
        QTest::newRow("29.97") << 30000 << 1001 << true;
        QTest::newRow("59.94") << 60000 << 1001 << true;
        // 60000/2002 equals 30000/1001, so the rule has to compare the rate and not the two
        // numbers as written.
        QTest::newRow("29.97 scaled") << 60000 << 2002 << true;
        QTest::newRow("25") << 25 << 1 << false;
        QTest::newRow("30") << 30 << 1 << false;
        // A denominator of 1001 is not enough: 23.976 loses the drop-frame setting, as the whole
        // rates 25 and 30 do.
        QTest::newRow("23.976") << 24000 << 1001 << false;
    }
    void configureDropFrameRule()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(bool, kept);
        EditSession s;
        fixtures::setDocumentKey(s, "dropFrameTimecode", true);
        s.configure(1280, 720, num, den);
        QCOMPARE(s.document().value("width").toInt(), 1280);
        QCOMPARE(s.document().value("fpsNumerator").toInt(), num);
        QCOMPARE(s.document().value("dropFrameTimecode").toBool(), kept);
        // The key set by the fixture leaves no undo entry, so the one counted here belongs to
        // configure.
        QCOMPARE(s.undoStack().size(), 1);
    }

    void openCompositionAndSelect()
    {
        EditSession s;
        // Neither id has a clip behind it; a trusted change takes the selection as given.
        s.change([&] { s.setSelection("x", {"y"}); }, EditSession::Check::Trusted);
        Reports reports;
        watch(s, reports);
        // An unknown composition is ignored without a report.
        s.openComposition("nothing");
        QVERIFY(reports.changes.isEmpty());
        const int revision = s.revision();
        // Opening the composition that is already current still clears the selection and reports
        // it.
        s.openComposition("main");
        QCOMPARE(reports.changes, QList<Changes>{ProjectChanged | SelectionChanged | FrameChanged});
        QVERIFY(s.selectedId().isEmpty());
        QVERIFY(s.furtherSelectedIds().isEmpty());
        // What is shown has changed but not the document, so neither the revision nor the dirty
        // flag moves.
        QCOMPARE(s.revision(), revision);
        QVERIFY(!s.isDirty());

        reports.changes.clear();
        s.select("z");
        QCOMPARE(reports.changes, QList<Changes>{SelectionChanged});
        // The playhead is limited by the largest frame number allowed, even though the document
        // here is the default one.
        s.setFrame(kMaxFrames + 5);
        QCOMPARE(s.frame(), kLastFrame);
        s.setFrame(kLastFrame);  // unchanged: nothing to tell
        QCOMPARE(reports.changes, (QList<Changes>{SelectionChanged, FrameChanged}));
    }

    void readers_data()
    {
        QTest::addColumn<QJsonObject>("root");
        QTest::addColumn<double>("fps");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // A missing rate reads as 30 fps, a missing size as 1920 by 1080.
        QTest::newRow("missing") << QJsonObject{} << 30.0 << 1920 << 1080;
        // A denominator of 0 is read as 1, which avoids the division by zero and gives 24 fps.
        QTest::newRow("denominator 0") << QJsonObject{{"fpsNumerator", 24}, {"fpsDenominator", 0}} << 24.0 << 1920 << 1080;
        QTest::newRow("29.97") << QJsonObject{{"fpsNumerator", 30000}, {"fpsDenominator", 1001}, {"width", 640}, {"height", 360}}
                               << 30000.0 / 1001.0 << 640 << 360;
    }
    void readers()
    {
        QFETCH(QJsonObject, root);
        QFETCH(double, fps);
        QFETCH(int, width);
        QFETCH(int, height);
        EditSession s;
        fixtures::setDocument(s, root);
        QCOMPARE(s.fps(), fps);
        QCOMPARE(s.canvasWidth(), width);
        QCOMPARE(s.canvasHeight(), height);
        // None of the documents in the table has a composition, so each gives the fallback length
        // of 360 frames.
        QCOMPARE(s.duration(), 360);
    }

    void newClipDuration_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("duration");
        // A new clip lasts five seconds, rounded to whole frames: 30 * 5 = 150, 29.97 * 5 = 149.85
        // gives 150, and 23.976 * 5 = 119.88 gives 120.
        QTest::newRow("30") << 30 << 1 << 150;
        QTest::newRow("29.97") << 30000 << 1001 << 150;
        QTest::newRow("23.976") << 24000 << 1001 << 120;
        QTest::newRow("0.5 half rounds away") << 1 << 10 << 1;  // 0.1 fps * 5 = 0.5
    }
    void newClipDuration()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, duration);
        EditSession s;
        fixtures::setDocumentKey(s, "fpsNumerator", num);
        fixtures::setDocumentKey(s, "fpsDenominator", den);
        s.setFrame(42);
        const State before = capture(s);
        const QJsonObject a = s.newClip("text");
        const QJsonObject b = s.newClip("text");
        // newClip only builds the object. The session stays as it was until the caller stores the
        // clip.
        QVERIFY(capture(s) == before);
        QCOMPARE(a.value("duration").toInt(), duration);
        QCOMPARE(a.value("start").toInt(), 42);
        QVERIFY(a.value("id") != b.value("id"));
        // 36 characters are a UUID with its hyphens and without braces; the next check asks for
        // lower case.
        QCOMPARE(a.value("id").toString().size(), 36);
        QCOMPARE(a.value("id").toString(), a.value("id").toString().toLower());
        // Counts the keys of a new text clip, so a key added to or dropped from it has to be
        // matched here.
        QCOMPARE(a.size(), 18);
        QCOMPARE(a.value("params").toObject(), defaultParams());
        QCOMPARE(a.value("text").toString(), QString("新しいテロップ"));
    }

    void withLinkedClips_data()
    {
        QTest::addColumn<bool>("linkedEditing");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("expected");
        // The result starts with the ids as given, in their order. Partners that are not among
        // them follow at the end, and none appears twice.
        QTest::newRow("partner added") << true << QStringList{"A"} << QStringList{"A", "B"};
        QTest::newRow("order kept") << true << QStringList{"B", "A"} << QStringList{"B", "A"};
        QTest::newRow("unknown id stays") << true << QStringList{"A", "X"} << QStringList{"A", "X", "B"};
        // V and W share no link id. They pair up by the same asset, start and duration, with V
        // marked as having its audio separated.
        QTest::newRow("old pair without link ids") << true << QStringList{"V"} << QStringList{"V", "W"};
        QTest::newRow("linked editing off") << false << QStringList{"A"} << QStringList{"A"};
    }
    void withLinkedClips();

    // Every faulty document of the validator's table, applied as one edit, is
    // rolled back with its message and reports nothing else.
    void everyRefusalRollsBack_data()
    {
        namespace f = validatefixtures;
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("error");
        for (const f::Fixtures& list : {f::rootFixtures(), f::assetFixtures(), f::compositionFixtures(),
                                        f::clipFixtures(), f::timeRemapFixtures(), f::nestingFixtures(),
                                        f::orderFixtures()}) {
            // Inside this loop f is the fixture and hides the namespace alias of the same name.
            for (const f::Fixture& f : list) {
                // An empty error marks a valid document, which has no refusal to test.
                if (!f.error.isEmpty())
                    QTest::newRow(f.name.constData()) << f.document << f.error;
            }
        }
    }
    void everyRefusalRollsBack()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, error);
        EditSession s;
        // Captured after the base document is in place, so the comparison below is with that
        // document and not with the default one.
        fixtures::setDocument(s, validatefixtures::baseDocument());
        const State before = capture(s);
        Reports reports;
        watch(s, reports);
        QVERIFY(!s.commitEdit([&] {
            s.pushUndo();
            s.setDocument(document);
            s.markChanged();
        }));
        QCOMPARE(s.message(), error);
        QCOMPARE(reports.messages, 1);
        QVERIFY(reports.changes.isEmpty());
        QVERIFY(capture(s) == before);
    }

    // A refused change names the fault a full validation of its document names,
    // although the validation after a kept one tests only the clips that
    // changed: every fault of the validator's table, its document's clips
    // amid clips that passed before.
    void refusalNamesTheFirstFaultOfAFullValidation_data();
    void refusalNamesTheFirstFaultOfAFullValidation();

    // A clip unchanged since the last validation is tested again when what its
    // tests read of the rest of the document changed.
    void unchangedClipMeetsChangedTables_data();
    void unchangedClipMeetsChangedTables();

    // Clip edits through editClip: the change runs, the validator refuses it, and
    // the clip is as it was.
    void refusedClipEditRollsBack_data();
    void refusedClipEditRollsBack()
    {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, error);
        EditSession s;
        fixtures::setDocument(s, validatefixtures::baseDocument());
        const State before = capture(s);
        Reports reports;
        watch(s, reports);
        bool ran = false;
        s.editClip("v1", [&](QJsonObject& clip) {
            ran = true;
            for (auto it = patch.begin(); it != patch.end(); ++it)
                clip[it.key()] = it.value();
        }, true);
        // Proves that the edit reached the clip: a refusal before the function ran, or an id that
        // was not found, would leave the rest of the test without meaning.
        QVERIFY(ran);
        QCOMPARE(s.message(), error);
        QVERIFY(capture(s) == before);
        QVERIFY(reports.changes.isEmpty());

        // The same edit of a valid value goes through.
        s.editClip("v1", [](QJsonObject& clip) { clip["params"] = QJsonObject{{"opacity", 0.5}}; }, true);
        // The refused edit gave its undo entry back, so the only one is that of the valid edit.
        QCOMPARE(s.undoStack().size(), 1);
        QCOMPARE(reports.changes.size(), 1);
    }
};

void TestEditSession::refusalNamesTheFirstFaultOfAFullValidation_data()
{
    namespace f = validatefixtures;
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("onlyClipsDiffer");
    // The base document without its main clips. A faulty document that equals it once its own
    // clips are gone has its fault in those clips.
    const QJsonObject base = withoutMainClips(f::baseDocument());
    for (const f::Fixtures& list : {f::rootFixtures(), f::assetFixtures(), f::compositionFixtures(),
                                    f::clipFixtures(), f::timeRemapFixtures(), f::nestingFixtures(),
                                    f::orderFixtures()}) {
        for (const f::Fixture& f : list) {
            if (!f.error.isEmpty())
                QTest::newRow(f.name.constData()) << f.document << f.error << (withoutMainClips(f.document) == base);
        }
    }
}

void TestEditSession::refusalNamesTheFirstFaultOfAFullValidation()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, error);
    QFETCH(bool, onlyClipsDiffer);
    const QJsonArray around = aroundClips();
    EditSession s;
    // The valid document goes in first, with the same clips around it as the faulty one below, so
    // that the validator can take them over and test the rest.
    openValidated(s, withClipsAround(validatefixtures::baseDocument(), around));
    const QJsonObject faulty = withClipsAround(document, around);
    QVERIFY(!s.commitEdit([&] {
        s.pushUndo();
        s.setDocument(faulty);
        s.markChanged();
    }));
    // Holds for each row: skipping clips must not change which fault is named first, whatever
    // fault the surrounding clips may add.
    QCOMPARE(s.message(), fullValidation(faulty));
    // The clips around are valid and their ids their own: a fault of the
    // clips alone stays the table's.
    if (onlyClipsDiffer)
        QCOMPARE(s.message(), error);
}

void TestEditSession::unchangedClipMeetsChangedTables_data()
{
    QTest::addColumn<QJsonObject>("clip");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");
    const QJsonObject media = validatefixtures::baseClip();
    // The clip as it is validated at first, with its references intact. Each row then changes the
    // part of the document it refers to and leaves the clip alone.
    auto with = [&](const QJsonObject& patch) { return validatefixtures::merged(media, patch); };
    QTest::newRow("asset gone") << media << "assets" << QJsonValue(QJsonArray{})
                                << QStringLiteral("素材の参照先がありません");
    // The clip lies on track 1, and a list with a single track has only track 0.
    QTest::newRow("track gone") << with({{"track", 1}}) << "tracks"
                                << QJsonValue(QJsonArray{validatefixtures::track()})
                                << QStringLiteral("クリップの時間またはトラックが不正です");
    QTest::newRow("LUT gone") << with({{"lutId", "l1"}}) << "luts" << QJsonValue(QJsonArray{})
                              << QStringLiteral("LUTの参照先がありません");
    QTest::newRow("matte gone") << with({{"matteId", "m1"}}) << "mattes" << QJsonValue(QJsonArray{})
                                << QStringLiteral("人物マスクの参照先がありません");
    // The curve reads its source from second 9 to second 10, while the asset that replaces the old
    // one lasts 5 s.
    const QJsonArray remap{QJsonObject{{"frame", 0}, {"seconds", 9}}, QJsonObject{{"frame", 30}, {"seconds", 10}}};
    QTest::newRow("asset shorter than the time curve")
        << with({{"timeRemap", remap}}) << "assets"
        << QJsonValue(QJsonArray{validatefixtures::object(R"J({"id": "a1", "type": "video", "duration": 5, "fps": 25})J")})
        << QStringLiteral("時間カーブのフレーム順、または素材の秒数が範囲外です");
}

void TestEditSession::unchangedClipMeetsChangedTables()
{
    QFETCH(QJsonObject, clip);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);
    const QJsonArray around = aroundClips();
    EditSession s;
    openValidated(s, withClipsAround(validatefixtures::withClips({clip}), around));
    QVERIFY(!s.commitEdit([&] {
        // Tracks belong to the composition; the other keys of the table lie at the root of the
        // document.
        if (key == QLatin1String("tracks")) {
            QJsonObject comp = s.composition();
            comp["tracks"] = value;
            s.storeComposition(comp);
        } else {
            s.editDocument()[key] = value;
        }
        s.markChanged();
    }));
    QCOMPARE(s.message(), error);
}

// Raw string literals stay outside the class, where moc does not read them.
void TestEditSession::withLinkedClips()
{
    QFETCH(bool, linkedEditing);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, expected);
    EditSession s;
    QJsonObject main = s.composition();
    main["clips"] = QJsonArray{
        testjson::object(R"({"id": "A", "type": "video", "linkId": "L", "start": 0, "duration": 10})"),
        testjson::object(R"({"id": "B", "type": "audio", "linkId": "L", "start": 0, "duration": 10})"),
        testjson::object(
            R"({"id": "V", "type": "video", "assetId": "m", "audioSeparated": true, "start": 5, "duration": 10})"),
        testjson::object(R"({"id": "W", "type": "audio", "assetId": "m", "start": 5, "duration": 10})"),
    };
    fixtures::storeComposition(s, main);
    s.setLinkedEditing(linkedEditing);
    QCOMPARE(s.withLinkedClips(ids), expected);
}

void TestEditSession::refusedClipEditRollsBack_data()
{
    using validatefixtures::object;
    using validatefixtures::repeated;
    using validatefixtures::text;
    QTest::addColumn<QJsonObject>("patch");
    QTest::addColumn<QString>("error");
    const QJsonArray point3{QJsonArray{0, 0, 0, 0, 0, 0}, QJsonArray{1, 0, 0, 0, 0, 0},
                            QJsonArray{1, 1, 0, 0, 0, 0}};
    QJsonArray keys;
    // Frames 0 to 500 make 501 keys in rising order, so their number is the fault and not their
    // order.
    for (int i = 0; i < 501; ++i)
        keys.append(QJsonObject{{"frame", i}, {"points", point3}});
    QTest::newRow("opacity") << object(R"J({"params": {"opacity": 1.5}})J")
                             << QStringLiteral("パラメーターの範囲外: opacity");
    QTest::newRow("colour") << object(R"J({"shadowColor": "#12"})J") << text("クリップの色が不正です");
    // Five effects, one more than the four that the message allows.
    QTest::newRow("plugins") << QJsonObject{{"plugins", repeated(object(R"J({"id": "blur"})J"), 5)}}
                             << text("プラグインのエフェクトは1つのクリップに4つまでです");
    QTest::newRow("501st mask key")
        << QJsonObject{{"masks", QJsonArray{QJsonObject{{"points", point3}, {"keys", keys}}}}}
        << text("マスクのキーが多すぎます");
    QTest::newRow("parent gone")
        << object(
               R"J({"parentBinding": {"clipId": "gone", "reference": {"x": 0, "y": 0, "scale": 1, "rotation": 0}}})J")
        << text("親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。");
    // The parenthesis is left open, so the expression cannot be parsed.
    QTest::newRow("expression") << object(R"J({"expressions": {"scale": "sin("}})J")
                                << QStringLiteral("数式が不正です：scale");
    // Asks for 9 seconds of source within 30 frames, faster than the eightfold speed the message
    // allows.
    QTest::newRow("time remap")
        << object(R"J({"timeRemap": [{"frame": 0, "seconds": 0}, {"frame": 30, "seconds": 9}]})J")
        << text("区間の速度は停止、または正逆0.1〜8倍にしてください");
    QTest::newRow("follow") << object(R"J({"follow": {}})J")
                            << text("トラッキングデータが不正、または保存上限（合計120000フレーム）を超えています");
    QTest::newRow("track") << object(R"J({"track": 7})J") << text("クリップの時間またはトラックが不正です");
}

// The class is declared in this source file, so the moc output included below has to come after it
// for the test to link.
QTEST_GUILESS_MAIN(TestEditSession)
#include "tst_editsession.moc"
