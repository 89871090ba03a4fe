// Every timeline command as one row: a small document, the command, and what
// must follow. An edit is one undo step that gives back the document byte for
// byte and redoes to the edited one; a refusal or a no-op leaves document,
// selection and history as they were, with the command's sentence where it
// has one.

#include "edit/timelinefixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Studio;
using namespace timelinefixtures;

namespace {

// Files: a template file operation, which leaves document, selection and
// history as they were and says what it did.
enum class Outcome { Edit, Refusal, NoOp, SelectionOnly, Files };

struct Row {
    const char* name;
    std::function<void(Bench&)> setup;
    std::function<void(Bench&)> run;
    Outcome outcome;
    QString message;
};

const QJsonObject kReference{{"x", 0}, {"y", 0}, {"scale", 1}, {"rotation", 0}};

QJsonObject boundTo(const QString& parent)
{
    return QJsonObject{{"parentBinding", QJsonObject{{"clipId", parent}, {"reference", kReference}}}};
}

void none(Bench&) {}

void videoAndText(Bench& b)
{
    b.setClips({clip("v", "video", 0, 100, 100), clip("t", "text", 2, 150, 60)});
    b.select("v");
}

void linked(Bench& b)
{
    b.setClips(linkedPair("v", "a", 0, 100, 100));
    b.select("v");
}

void parentAndChild(Bench& b)
{
    b.setClips({clip("p", "shape", 1, 0, 100), clip("c", "text", 2, 0, 100, boundTo("p"))});
    b.select("p");
}

void lockedTracks(Bench& b, int count)
{
    QJsonArray tracks;
    for (int i = 0; i < count; ++i)
        tracks.append(QJsonObject{{"name", QString::number(i)}, {"type", i % 2 ? "audio" : "video"},
                                  {"visible", true}, {"muted", false}, {"locked", true}});
    b.setTracks(tracks);
}

void nestedComposition(Bench& b, bool cyclic)
{
    QJsonObject compositions = b.session.document().value("compositions").toObject();
    QJsonObject inner{{"id", "inner"}, {"name", "中"}, {"duration", 90}, {"tracks", b.tracks()}};
    inner["clips"] = cyclic ? QJsonArray{clip("m", "composition", 0, 0, 90, {{"compositionId", "main"}})}
                            : QJsonArray{clip("x", "text", 2, 0, 90)};
    compositions["inner"] = inner;
    fixtures::setDocumentKey(b.session, "compositions", compositions);
}

// Settings and motion templates of this test, away from everything else.
QTemporaryDir& scratch()
{
    static QTemporaryDir folder;
    return folder;
}

// A touching cut from A to B on track 0, with a title on track 2.
void cut(Bench& b)
{
    b.setClips({clip("A", "video", 0, 0, 100), clip("B", "video", 0, 100, 100, {{"sourceIn", 1.0}}),
                clip("t", "text", 2, 0, 60)});
    b.select("B");
}

void angles(Bench& b)
{
    b.setClips({clip("c1", "video", 0, 0, 90), clip("c2", "video", 1, 30, 90, {{"assetId", "mute"}})});
    b.select("c1", {"c2"});
}

void multicam(Bench& b)
{
    angles(b);
    b.timeline.createMulticam("start");
    b.setFrame(45);
}

void savedMotion(Bench& b)
{
    videoAndText(b);
    b.select("t");
    b.timeline.saveMotionTemplate("動き");
    b.session.clearMessage();
}

const QList<Row>& rows()
{
    static const QList<Row> table{
        // track choice and placement
        {"addTrack video", none, [](Bench& b) { b.timeline.addTrack(false); }, Outcome::Edit, {}},
        {"addTrack audio", none, [](Bench& b) { b.timeline.addTrack(true); }, Outcome::Edit, {}},
        {"addTrack at 64 tracks", [](Bench& b) { lockedTracks(b, 64); },
         [](Bench& b) { b.timeline.addTrack(false); }, Outcome::NoOp, {}},
        // adding clips
        {"addAsset video with sound", none, [](Bench& b) { b.timeline.addAsset("av", -1, -1); }, Outcome::Edit, {}},
        {"addAsset onto a new track", [](Bench& b) { b.lock(0); b.lock(1); b.lock(2); },
         [](Bench& b) { b.timeline.addAsset("still", 0, 30); }, Outcome::Edit, {}},
        {"addAsset unknown", none, [](Bench& b) { b.timeline.addAsset("nothing", -1, -1); }, Outcome::NoOp, {}},
        {"addAsset without a track", [](Bench& b) { lockedTracks(b, 64); },
         [](Bench& b) { b.timeline.addAsset("av", -1, -1); }, Outcome::Refusal,
         "配置できるトラックがありません（上限64トラック）"},
        {"addComposition", [](Bench& b) { nestedComposition(b, false); },
         [](Bench& b) { b.timeline.addComposition("inner"); }, Outcome::Edit, {}},
        {"addComposition of itself", none, [](Bench& b) { b.timeline.addComposition("main"); }, Outcome::NoOp, {}},
        {"addComposition cyclic", [](Bench& b) { nestedComposition(b, true); },
         [](Bench& b) { b.timeline.addComposition("inner"); }, Outcome::Refusal,
         "合成の循環参照、または8階層を超える入れ子です"},
        {"addText", none, [](Bench& b) { b.timeline.addText(); }, Outcome::Edit, {}},
        {"addText on a locked track", [](Bench& b) { b.lock(2); }, [](Bench& b) { b.timeline.addText(); },
         Outcome::Refusal, "トラックがロックされています"},
        {"addShape", none, [](Bench& b) { b.timeline.addShape(); }, Outcome::Edit, {}},
        {"addAdjustmentLayer", none, [](Bench& b) { b.timeline.addAdjustmentLayer(); }, Outcome::Edit, {}},
        {"addAdjustmentLayer without a video track", [](Bench& b) { b.lock(0); b.lock(1); b.lock(2); },
         [](Bench& b) { b.timeline.addAdjustmentLayer(); }, Outcome::Refusal,
         "調整レイヤーを置ける映像トラックがありません"},
        {"addParticles", none, [](Bench& b) { b.timeline.addParticles("bokeh"); }, Outcome::Edit, {}},
        {"addParticles without a video track", [](Bench& b) { b.lock(0); b.lock(1); b.lock(2); },
         [](Bench& b) { b.timeline.addParticles("snow"); }, Outcome::Refusal,
         "パーティクルを置ける映像トラックがありません"},
        // linked audio
        {"detachAudio", [](Bench& b) { b.setClips({clip("v", "video", 0, 0, 60)}); },
         [](Bench& b) { b.timeline.detachAudio("v"); }, Outcome::Edit, {}},
        {"detachAudio of an image", [](Bench& b) { b.setClips({clip("i", "image", 0, 0, 60)}); },
         [](Bench& b) { b.timeline.detachAudio("i"); }, Outcome::Refusal,
         "音声を分離できるのは、まだ分離していない動画クリップです"},
        // selection
        {"toggleSelect", videoAndText, [](Bench& b) { b.timeline.toggleSelect("t"); }, Outcome::SelectionOnly, {}},
        {"toggleSelect empty", videoAndText, [](Bench& b) { b.timeline.toggleSelect(""); }, Outcome::NoOp, {}},
        {"selectAll", videoAndText, [](Bench& b) { b.timeline.selectAll(); }, Outcome::SelectionOnly, {}},
        {"moveSelectedBy", videoAndText, [](Bench& b) { b.timeline.moveSelectedBy(-10); }, Outcome::Edit, {}},
        {"moveSelectedBy at frame 0", [](Bench& b) { b.setClips({clip("v", "video", 0, 0, 60)}); b.select("v"); },
         [](Bench& b) { b.timeline.moveSelectedBy(-10); }, Outcome::NoOp, {}},
        {"moveSelectedBy with a locked partner", [](Bench& b) { linked(b); b.lock(3); },
         [](Bench& b) { b.timeline.moveSelectedBy(5); }, Outcome::Refusal, "連動するトラックがロックされています"},
        {"offsetSelected", videoAndText, [](Bench& b) { b.timeline.offsetSelected(12, -3); }, Outcome::Edit, {}},
        {"offsetSelected audio only",
         [](Bench& b) { b.setClips({clip("a", "audio", 3, 0, 60)}); b.select("a"); },
         [](Bench& b) { b.timeline.offsetSelected(12, 0); }, Outcome::NoOp, {}},
        // move, trim, split
        {"moveClip", videoAndText, [](Bench& b) { b.timeline.moveClip("v", 130, 1); }, Outcome::Edit, {}},
        {"moveClip to its own place", videoAndText, [](Bench& b) { b.timeline.moveClip("v", 100, 0); },
         Outcome::NoOp, {}},
        {"moveClip onto a locked track", [](Bench& b) { videoAndText(b); b.lock(1); },
         [](Bench& b) { b.timeline.moveClip("v", 100, 1); }, Outcome::Refusal,
         "移動先のトラックがロックされています"},
        {"moveClip text onto audio", videoAndText, [](Bench& b) { b.timeline.moveClip("t", 150, 3); },
         Outcome::Refusal, "映像・画像・テロップ・シェイプは映像トラックへ移動してください"},
        {"trimClip", linked, [](Bench& b) { b.timeline.trimClip("v", 90, 110, 0); }, Outcome::Edit, {}},
        {"trimClip unchanged", linked, [](Bench& b) { b.timeline.trimClip("v", 100, 100, 0); }, Outcome::NoOp, {}},
        {"trimClip with a locked partner", [](Bench& b) { linked(b); b.lock(3); },
         [](Bench& b) { b.timeline.trimClip("v", 110, 90, 10.0 / 30); }, Outcome::Refusal,
         "連動するクリップを含め、トラックのロックを解除してください"},
        {"splitSelected", [](Bench& b) { linked(b); b.setFrame(150); },
         [](Bench& b) { b.timeline.splitSelected(); }, Outcome::Edit, {}},
        {"splitSelected outside", [](Bench& b) { linked(b); b.setFrame(100); },
         [](Bench& b) { b.timeline.splitSelected(); }, Outcome::Refusal,
         "クリップの内側に再生位置を移動してください"},
        // duplicate and remove
        {"duplicateSelected", linked, [](Bench& b) { b.timeline.duplicateSelected(); }, Outcome::Edit, {}},
        {"duplicateSelected locked", [](Bench& b) { linked(b); b.lock(0); },
         [](Bench& b) { b.timeline.duplicateSelected(); }, Outcome::Refusal,
         "選択・連動するトラックがロックされています"},
        {"removeSelected", linked, [](Bench& b) { b.timeline.removeSelected(false); }, Outcome::Edit, {}},
        {"removeSelected ripple", [](Bench& b) {
             b.setClips({clip("v", "video", 0, 100, 100), clip("w", "video", 0, 300, 50)});
             b.select("v");
         }, [](Bench& b) { b.timeline.removeSelected(true); }, Outcome::Edit, {}},
        {"removeSelected nothing", none, [](Bench& b) { b.timeline.removeSelected(true); }, Outcome::NoOp, {}},
        {"removeSelected a parent alone", parentAndChild, [](Bench& b) { b.timeline.removeSelected(false); },
         Outcome::Refusal,
         "親レイヤーの参照が不正です。親だけを削除・別の合成へ移す前に、子の親子付けを解除してください。"},
        {"removeAsset", none, [](Bench& b) { b.timeline.removeAsset("mute"); }, Outcome::Edit, {}},
        {"removeAsset in use", linked, [](Bench& b) { b.timeline.removeAsset("av"); }, Outcome::Refusal,
         "タイムラインで使用中の素材は削除できません。先にクリップを削除してください"},
        {"removeAsset unknown", none, [](Bench& b) { b.timeline.removeAsset("nothing"); }, Outcome::NoOp, {}},
        // compositions from clips
        {"makeComposition", [](Bench& b) { videoAndText(b); b.select("v", {"t"}); },
         [](Bench& b) { b.timeline.makeComposition(); }, Outcome::Edit, {}},
        {"makeComposition of a parent alone", parentAndChild, [](Bench& b) { b.timeline.makeComposition(); },
         Outcome::Refusal, "親と子を一緒に選択して合成にまとめてください。"},
        {"makeComposition without a selection", none, [](Bench& b) { b.timeline.makeComposition(); },
         Outcome::NoOp, {}},
        // clip properties
        {"setClipProperty text", videoAndText,
         [](Bench& b) { b.timeline.setClipProperty("t", "text", QStringLiteral("新しい文")); }, Outcome::Edit, {}},
        {"setClipProperty speed", linked, [](Bench& b) { b.timeline.setClipProperty("v", "speed", 2); },
         Outcome::Edit, {}},
        {"setClipProperty speed with a remapped partner", [](Bench& b) {
             QList<QJsonObject> pair = linkedPair("v", "a", 0, 0, 60);
             pair[1]["timeRemap"] = QJsonArray{QJsonObject{{"frame", 0}, {"seconds", 0}},
                                               QJsonObject{{"frame", 60}, {"seconds", 2}}};
             b.setClips(pair);
         }, [](Bench& b) { b.timeline.setClipProperty("v", "speed", 2); }, Outcome::Refusal,
         "速度は時間カーブで変更するか、時間カーブを解除してください"},
        {"setClipProperty unknown key", videoAndText,
         [](Bench& b) { b.timeline.setClipProperty("t", "opacity", 0.5); }, Outcome::NoOp, {}},
        {"setLinearBlending", none, [](Bench& b) { b.timeline.setLinearBlending(true); }, Outcome::Edit, {}},
        {"setLinearBlending unchanged", none, [](Bench& b) { b.timeline.setLinearBlending(false); },
         Outcome::NoOp, {}},
        // parameters, presets and tracks
        {"setParams", videoAndText, [](Bench& b) { b.timeline.setParams({{"opacity", 0.5}, {"scale", 50}}); },
         Outcome::Edit, {}},
        {"setParam unknown", videoAndText, [](Bench& b) { b.timeline.setParam("loudness", 1); }, Outcome::NoOp, {}},
        {"applyPreset fade", videoAndText, [](Bench& b) { b.timeline.applyPreset("fade"); }, Outcome::Edit, {}},
        {"applyPreset chroma on sound", [](Bench& b) { b.setClips({clip("a", "audio", 3, 0, 60)}); b.select("a"); },
         [](Bench& b) { b.timeline.applyPreset("chroma-green"); }, Outcome::Refusal,
         "背景を抜く動画・画像などの映像クリップを選択してください"},
        {"applyPreset unknown", videoAndText, [](Bench& b) { b.timeline.applyPreset("sepia"); }, Outcome::NoOp, {}},
        {"setTrackFlag", none, [](Bench& b) { b.timeline.setTrackFlag(1, "solo", true); }, Outcome::Edit, {}},
        {"setTrackFlag unlocks", [](Bench& b) { b.lock(2); },
         [](Bench& b) { b.timeline.setTrackFlag(2, "locked", false); }, Outcome::Edit, {}},
        {"setTrackFlag unchanged", none, [](Bench& b) { b.timeline.setTrackFlag(1, "visible", true); },
         Outcome::NoOp, {}},
        {"setTrackMix", none, [](Bench& b) { b.timeline.setTrackMix(3, 5, -3); }, Outcome::Edit, {}},
        {"setTrackMix unchanged", none, [](Bench& b) { b.timeline.setTrackMix(3, 1, 0); }, Outcome::NoOp, {}},
        // range placement
        {"placeAssetRange insert", [](Bench& b) { videoAndText(b); b.setFrame(150); },
         [](Bench& b) { b.timeline.placeAssetRange("av", 1, 2, "insert"); }, Outcome::Edit, {}},
        {"placeAssetRange overwrite", [](Bench& b) { videoAndText(b); b.setFrame(150); },
         [](Bench& b) { b.timeline.placeAssetRange("av", 1, 2, "overwrite"); }, Outcome::Edit, {}},
        {"placeAssetRange bad range", videoAndText,
         [](Bench& b) { b.timeline.placeAssetRange("av", 2, 1, "insert"); }, Outcome::Refusal,
         "素材の開始・終了位置を確認してください"},
        {"addAssetRange", none, [](Bench& b) { b.timeline.addAssetRange("av", 1, 3, -1); }, Outcome::Edit, {}},
        {"addAssetRange past the end", none, [](Bench& b) { b.timeline.addAssetRange("av", 1, 10.002, -1); },
         Outcome::Refusal, "素材の開始・終了位置を確認してください"},
        // transitions
        {"setTransition dissolve", cut, [](Bench& b) { b.timeline.setTransition("B", "in", "dissolve", 0.5); },
         Outcome::Edit, {}},
        {"setTransition on a locked track", [](Bench& b) { cut(b); b.lock(0); },
         [](Bench& b) { b.timeline.setTransition("B", "in", "dip", 0.5); }, Outcome::Refusal,
         "トラックがロックされています"},
        {"setTransition wipe on sound", [](Bench& b) { b.setClips({clip("a", "audio", 3, 0, 60)}); },
         [](Bench& b) { b.timeline.setTransition("a", "out", "wipe", 0.5); }, Outcome::Refusal,
         "音声クリップに使えるのはクロスフェードと暗転です"},
        {"setTransition bad edge", cut, [](Bench& b) { b.timeline.setTransition("B", "both", "dip", 0.5); },
         Outcome::NoOp, {}},
        // text styles and templates
        {"applyTextStyle", videoAndText, [](Bench& b) { b.timeline.applyTextStyle({{"color", "#ff0000"}}, "all"); },
         Outcome::Edit, {}},
        {"applyTextStyle unchanged", videoAndText,
         [](Bench& b) { b.timeline.applyTextStyle({{"name", "名前だけ"}}, "all"); }, Outcome::NoOp, {}},
        {"applyTextStyle without a title", linked,
         [](Bench& b) { b.timeline.applyTextStyle({{"plate", 1}}, "all"); }, Outcome::Refusal,
         "スタイルを適用するテロップがありません"},
        {"applyTextStyle invalid", videoAndText,
         [](Bench& b) { b.timeline.applyTextStyle({{"keyColor", "#00ff00"}}, "all"); }, Outcome::Refusal,
         "テロップのスタイルが不正です"},
        {"saveTextTemplate", [](Bench& b) { videoAndText(b); b.select("t"); },
         [](Bench& b) { b.timeline.saveTextTemplate("見出し"); }, Outcome::Files, "テンプレート「見出し」を保存しました"},
        {"removeTextTemplate", none, [](Bench& b) { b.timeline.removeTextTemplate("見出し"); }, Outcome::Files, {}},
        // ripple, roll, slide and slip
        {"rippleTrim", linked, [](Bench& b) { b.timeline.rippleTrim("v", "out", -10); }, Outcome::Edit, {}},
        {"rippleTrim at its limit", [](Bench& b) { b.setClips({clip("v", "video", 0, 0, 300)}); },
         [](Bench& b) { b.timeline.rippleTrim("v", "out", 10); }, Outcome::NoOp, {}},
        {"rollEdit", cut, [](Bench& b) { b.timeline.rollEdit("B", "in", -3); }, Outcome::Edit, {}},
        {"rollEdit without a neighbour", cut, [](Bench& b) { b.timeline.rollEdit("A", "in", 3); }, Outcome::Refusal,
         "隣り合うクリップがありません（ロール編集は2つのクリップの境目を動かします）"},
        {"slideClip", [](Bench& b) { cut(b); b.setClips({clip("A", "video", 0, 0, 100), clip("B", "video", 0, 100, 50),
                                                          clip("C", "video", 0, 150, 100, {{"sourceIn", 1.0}})}); },
         [](Bench& b) { b.timeline.slideClip("B", -1); }, Outcome::Edit, {}},
        {"slipClip", cut, [](Bench& b) { b.timeline.slipClip("B", -5); }, Outcome::Edit, {}},
        {"slipClip of a title", cut, [](Bench& b) { b.timeline.slipClip("t", 5); }, Outcome::Refusal,
         "スリップは動画・音声のクリップで使えます"},
        {"trimToPlayhead", [](Bench& b) { cut(b); b.setFrame(120); },
         [](Bench& b) { b.timeline.trimToPlayhead("in"); }, Outcome::Edit, {}},
        {"trimToPlayhead outside", [](Bench& b) { cut(b); b.setFrame(100); },
         [](Bench& b) { b.timeline.trimToPlayhead("out"); }, Outcome::Refusal,
         "クリップを選択し、その内側に再生位置を移動してください"},
        // multicam
        {"createMulticam", angles, [](Bench& b) { b.timeline.createMulticam("auto"); }, Outcome::Edit, {}},
        {"createMulticam of one video", [](Bench& b) { angles(b); b.select("c1"); },
         [](Bench& b) { b.timeline.createMulticam("start"); }, Outcome::Refusal,
         "マルチカムにする動画クリップを2〜9個選択してください"},
        {"switchAngle", multicam, [](Bench& b) { b.timeline.switchAngle(1, true); }, Outcome::Edit, {}},
        {"switchAngle to no angle", multicam, [](Bench& b) { b.timeline.switchAngle(2, false); }, Outcome::Refusal,
         "そのアングルはありません"},
        // motion templates
        {"saveMotionTemplate", [](Bench& b) { videoAndText(b); b.select("t"); },
         [](Bench& b) { b.timeline.saveMotionTemplate("動き"); }, Outcome::Files,
         "モーションテンプレート「動き」を保存しました"},
        {"insertMotionTemplate", savedMotion, [](Bench& b) { b.timeline.insertMotionTemplate("動き"); }, Outcome::Edit,
         {}},
        {"insertMotionTemplate missing", none, [](Bench& b) { b.timeline.insertMotionTemplate("ない"); },
         Outcome::Refusal, "テンプレートが見つかりません"},
        {"exportMotionTemplate", [](Bench& b) { savedMotion(b); QFile::remove(scratch().filePath("out.vmotion")); },
         [](Bench& b) { b.timeline.exportMotionTemplate("動き", scratch().filePath("out.vmotion")); }, Outcome::Files,
         "テンプレートを書き出しました"},
        {"importMotionTemplate", [](Bench& b) {
             savedMotion(b);
             QFile::remove(scratch().filePath("in.vmotion"));
             QFile::copy(scratch().filePath("templates/動き.vmotion"), scratch().filePath("in.vmotion"));
         }, [](Bench& b) { b.timeline.importMotionTemplate(scratch().filePath("in.vmotion")); }, Outcome::Files,
         "テンプレート「動き」を読み込みました"},
        {"removeMotionTemplate", savedMotion, [](Bench& b) { b.timeline.removeMotionTemplate("動き"); },
         Outcome::Files, {}},
    };
    return table;
}

} // namespace

class TestTimelineUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch().isValid());
        QCoreApplication::setOrganizationName("Vornhelm");
        QCoreApplication::setApplicationName("VornhelmStudio");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch().path());
        qputenv("STUDIO_MOTION_TEMPLATES", scratch().filePath("templates").toUtf8());
    }

    void everyCommand_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < rows().size(); ++i)
            QTest::newRow(rows().at(i).name) << i;
    }
    void everyCommand()
    {
        QFETCH(int, row);
        const Row& r = rows().at(row);
        Bench b;
        r.setup(b);
        b.session.clearMessage();
        const QString before = b.compact();
        const QString selected = b.session.selectedId();
        const QStringList further = b.session.furtherSelectedIds();
        const int undo = int(b.session.undoStack().size());

        r.run(b);
        const QString after = b.compact();
        switch (r.outcome) {
        case Outcome::Edit:
            QVERIFY(after != before);
            QCOMPARE(int(b.session.undoStack().size()), undo + 1);
            QVERIFY(b.session.redoStack().isEmpty());
            b.session.undo();
            QCOMPARE(b.compact(), before);
            b.session.redo();
            QCOMPARE(b.compact(), after);
            return;
        case Outcome::Refusal:
        case Outcome::NoOp:
        case Outcome::Files:
            QCOMPARE(after, before);
            QCOMPARE(b.session.selectedId(), selected);
            QCOMPARE(b.session.furtherSelectedIds(), further);
            QCOMPARE(int(b.session.undoStack().size()), undo);
            QCOMPARE(b.session.message(), r.message);
            return;
        case Outcome::SelectionOnly:
            QCOMPARE(after, before);
            QCOMPARE(int(b.session.undoStack().size()), undo);
            QVERIFY(b.session.selectedId() != selected || b.session.furtherSelectedIds() != further);
            return;
        }
    }
};

QTEST_GUILESS_MAIN(TestTimelineUndo)
#include "tst_timelineundo.moc"
