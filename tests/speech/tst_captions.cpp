// Caption placement from timed rows and translated segments, and captions in
// several languages: rows, edits, styles and the document's caption language.

#include "common/sessionfixture.h"
#include "document/params.h"
#include "project/projectfixtures.h"
#include "speech/captionlayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Studio;

namespace {

// A track's number is its place in the array; clips and the expected choices below refer to it
// that way.
QJsonObject track(const QString& name, const QString& type, bool locked = false)
{
    return QJsonObject{{"name", name}, {"type", type}, {"visible", true}, {"locked", locked}, {"muted", false}};
}

// Start and end are timeline frames, and the length is their difference: 120 to 150 gives 30
// frames. Without words the key is left out, so such rows look like rows that never had word
// times.
QVariantMap row(const QString& text, int start, int end, const QVariantList& words = {})
{
    QVariantMap map{{"text", text}, {"start", start}, {"end", end}};
    if (!words.isEmpty())
        map.insert("words", words);
    return map;
}

// Times are timeline frames like those of the row, not offsets from the row's start.
QVariantMap word(const QString& text, int start, int end)
{
    return {{"text", text}, {"start", start}, {"end", end}};
}

// Keeps the order of the clips array, which cases rely on to tell captions placed earlier from
// those placed later.
QList<QJsonObject> textClips(const QJsonObject& composition)
{
    QList<QJsonObject> list;
    for (const QJsonValue& value : composition.value("clips").toArray()) {
        if (value["type"].toString() == "text")
            list << value.toObject();
    }
    return list;
}

} // namespace

// Each case, and each row of a table, gets a new project from init(), so clips and undo steps do
// not carry over. The helpers change a copy of the composition and store it whole; the cases then
// call the project and check three things: the stored clips, the session's message, and the undo
// or revision count that shows whether anything was recorded.
class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fixtures::setIdentity(); }
    void init();
    void trackChoice_data();
    void trackChoice();
    void sentenceClips();
    void names_data();
    void names();
    void karaokeCounts_data();
    void karaokeCounts();
    void karaokeClip();
    void wordGroups_data();
    void wordGroups();
    void popFrames_data();
    void popFrames();
    void segmentEdges();
    void segmentRefusals();
    void validationRollsBack();
    void clipLimit();
    void noTranscriptRows();
    void captionRows();
    void updateCaption();
    void updateCaptionLimits_data();
    void updateCaptionLimits();
    void sixtyFiveLanguages();
    void lockedCaptions();
    void styleCaptions();
    void styleRefusals_data();
    void styleRefusals();
    void captionLanguage();

private:
    // Refers into the current project, which init() replaces, so the reference is fetched at each
    // use and must not be kept between cases.
    EditSession& session() { return project->editSession(); }
    void setTracks(const QJsonArray& tracks);
    void setFps(int fps);
    // Track 2 is the テロップ track of the default document, so captions land on an unlocked track
    // unless a case says otherwise.
    QJsonObject caption(const QString& text, int start, int onTrack = 2) const;
    void setClips(const QList<QJsonObject>& clips);

    std::unique_ptr<Project> project;
};

// Assigning the new project destroys the one of the case before.
void TestCaptions::init()
{
    project = fixtures::newProject();
}

// Replaces all tracks. Cases that count undo steps read the count after calling this, so that
// preparing the document is not counted.
void TestCaptions::setTracks(const QJsonArray& tracks)
{
    QJsonObject composition = session().composition();
    composition["tracks"] = tracks;
    fixtures::storeComposition(session(), composition);
}

// Sets the numerator alone; the denominator stays as the new document has it.
void TestCaptions::setFps(int fps)
{
    fixtures::setDocumentKey(session(), "fpsNumerator", fps);
}

// The caption is 30 frames long. Cases that address it later give it an id of their own.
QJsonObject TestCaptions::caption(const QString& text, int start, int onTrack) const
{
    QJsonObject clip = fixtures::textClip(*project, text, start, 30);
    clip["track"] = onTrack;
    return clip;
}

// Replaces all clips of the composition, so a second call starts over instead of adding.
void TestCaptions::setClips(const QList<QJsonObject>& clips)
{
    QJsonObject composition = session().composition();
    QJsonArray list;
    for (const QJsonObject& clip : clips)
        list.append(clip);
    composition["clips"] = list;
    fixtures::storeComposition(session(), composition);
}

// An unlocked video track with テロップ in its name comes first; a part of the name is enough, as in
// メインテロップ. Failing that, the unlocked video track with the highest number is taken. Audio tracks
// do not count. The value -1 stands for a refusal in this table.
void TestCaptions::trackChoice_data()
{
    QTest::addColumn<QJsonArray>("tracks");
    QTest::addColumn<int>("chosen");
    QTest::newRow("named track") << QJsonArray{track("V1", "video"), track("メインテロップ", "video"),
                                               track("V3", "video")}
                                 << 1;
    QTest::newRow("highest visual track") << QJsonArray{track("V1", "video"), track("V2", "video"),
                                                        track("A", "audio")}
                                          << 1;
    // Both the named track and the highest one are locked, which leaves V2.
    QTest::newRow("locked named track skipped")
        << QJsonArray{track("テロップ", "video", true), track("V2", "video"), track("V3", "video", true)} << 1;
    QTest::newRow("all visual tracks locked")
        << QJsonArray{track("V1", "video", true), track("テロップ", "video", true), track("A", "audio")} << -1;
}

void TestCaptions::trackChoice()
{
    QFETCH(QJsonArray, tracks);
    QFETCH(int, chosen);
    setTracks(tracks);
    // Counted after setTracks(), so that just the placement itself is measured.
    const int undo = int(session().undoStack().size());
    const int placed = project->placeCaptions({row("一文目", 0, 30), row("二文目", 30, 60)}, "normal");
    // With no track to use, nothing is placed: the result is 0, the message says why, and no empty
    // undo step is left behind.
    if (chosen < 0) {
        QCOMPARE(placed, 0);
        QCOMPARE(session().message(), QStringLiteral("テロップを置ける映像トラックがありません"));
        QCOMPARE(int(session().undoStack().size()), undo);
        return;
    }
    QCOMPARE(placed, 2);
    QCOMPARE(session().message(), QStringLiteral("台本から2件のテロップを作成しました"));
    // All rows of one call go to the same track.
    for (const QJsonObject& clip : textClips(session().composition()))
        QCOMPARE(clip.value("track").toInt(), chosen);
    // Two captions, but a single undo step for the whole call.
    QCOMPARE(int(session().undoStack().size()), undo + 1);
}

void TestCaptions::sentenceClips()
{
    // An unknown style name is not refused; it gives plain sentence captions. The first row has no
    // length, from 100 to 100, and still becomes a clip of 1 frame, the shortest a clip can be.
    QCOMPARE(project->placeCaptions({row("こんにちは", 100, 100), row("次", 120, 150)}, "unknown style"), 2);
    const QList<QJsonObject> clips = textClips(session().composition());
    QCOMPARE(clips.size(), 2);
    const QJsonObject first = clips.at(0);
    QCOMPARE(first.value("text").toString(), QStringLiteral("こんにちは"));
    QCOMPARE(first.value("start").toInt(), 100);
    QCOMPARE(first.value("duration").toInt(), 1);
    QCOMPARE(first.value("track").toInt(), 2); // the default document's テロップ track
    // The heights are shares of 1080: 0.36 gives 388.8 for sentences, while word groups further
    // down use 0.3, which gives 324.
    QCOMPARE(first.value("params")["y"].toDouble(), 0.36 * 1080);
    QCOMPARE(first.value("params")["fontSize"].toDouble(), 52.0);
    QCOMPARE(first.value("params")["outline"].toDouble(), 4.0);
    QCOMPARE(first.value("font").toString(), QStringLiteral("Yu Gothic UI"));
    // Plain captions carry neither member at all, rather than an empty one.
    QVERIFY(!first.contains("textAnimation"));
    QVERIFY(!first.contains("karaoke"));
    QCOMPARE(clips.at(1).value("duration").toInt(), 30);
    // One undo step takes both away.
    session().undo();
    QVERIFY(textClips(session().composition()).isEmpty());
}

// A clip is named after the first 30 UTF-16 units of its text, without cutting a surrogate pair in
// two. The emoji takes two units: after 29 letters it would fill places 30 and 31, so it is
// dropped whole and 29 letters remain. After 28 letters it ends exactly at 30 and is kept.
void TestCaptions::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("45 characters") << QString(45, u'字') << QString(30, u'字');
    QTest::newRow("short") << "短い" << "短い";
    QTest::newRow("emoji across the cut") << QString(29, u'a') + emoji + "b" << QString(29, u'a');
    QTest::newRow("emoji before the cut") << QString(28, u'a') + emoji + "b" << QString(28, u'a') + emoji;
}

void TestCaptions::names()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(project->placeCaptions({row(text, 0, 30)}, "normal"), 1);
    // The single word makes one group with the same text, so the same name is expected. Its time
    // lies outside the row, which does not stop it from being placed.
    QCOMPARE(textClips(session().composition()).at(0).value("name").toString(), name);
    // Word groups are named the same way.
    QCOMPARE(project->placeCaptions({row(text, 0, 30, {word(text, 40, 60)})}, "word"), 1);
    QCOMPARE(textClips(session().composition()).at(1).value("name").toString(), name);
}

// Each entry is start, end and number of characters, with times counted from the clip's first
// frame, here 100. The last word gets what is left of the text. In the first row 110 becomes 10
// and こんにちは counts 5; the whole text has 8 characters with the comma, so 世界 gets 8 - 5 = 3.
void TestCaptions::karaokeCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("words");
    QTest::addColumn<QString>("entries");
    QTest::newRow("comma falls to the last word")
        << "こんにちは、世界" << QVariantList{word("こんにちは", 100, 110), word("世界", 112, 120)}
        << "[[0,10,5],[12,20,3]]";
    // Characters are counted as code points: the emoji is one, although it takes two places in the
    // string.
    QTest::newRow("surrogate pair counts once")
        << QStringLiteral("\U0001F600あ") << QVariantList{word(QStringLiteral("\U0001F600"), 100, 104), word("あ", 104, 108)}
        << "[[0,4,1],[4,8,1]]";
    // Times outside the clip are kept as they are, even below zero: 90 - 100 gives -10.
    QTest::newRow("words outside the clip") << "ab" << QVariantList{word("a", 90, 95), word("b", 130, 140)}
                                            << "[[-10,-5,1],[30,40,1]]";
    // Blank words make no entry. The one word left is also the last, so it gets all 3 characters
    // of "a b".
    QTest::newRow("empty words skipped") << "a b" << QVariantList{word(" ", 100, 101), word("a", 101, 102), word("", 103, 104)}
                                         << "[[1,2,3]]";
    // The first word counts its own 3 characters although the text has 1. That would leave 1 - 3 =
    // -2 for the last word, which gets 1 instead.
    QTest::newRow("words longer than the text") << "a" << QVariantList{word("abc", 100, 101), word("def", 101, 102)}
                                                << "[[0,1,3],[1,2,1]]";
    QTest::newRow("no word text") << "a" << QVariantList{word("  ", 100, 101)} << "[]";
}

void TestCaptions::karaokeCounts()
{
    QFETCH(QString, text);
    QFETCH(QVariantList, words);
    QFETCH(QString, entries);
    // Compared as compact JSON text, so a failure prints both lists in full.
    QCOMPARE(QString::fromUtf8(QJsonDocument(karaokeWords(text, words, 100)).toJson(QJsonDocument::Compact)),
             entries);
}

void TestCaptions::karaokeClip()
{
    const QVariantList words{word("こんにちは", 100, 110), word("世界", 112, 120)};
    QCOMPARE(project->placeCaptions({row("こんにちは、世界", 100, 120, words), row("言葉なし", 130, 150),
                                     row("空", 160, 170, {word(" ", 160, 170)})},
                                    "karaoke"),
             3);
    // Of the three captions only the first has usable words. The second has none and the third
    // just a blank one, and both are placed as plain sentences without a karaoke member.
    const QList<QJsonObject> clips = textClips(session().composition());
    QCOMPARE(clips.at(0).value("karaoke").toObject(),
             (QJsonObject{{"color", "#ffd84a"}, {"words", QJsonArray{QJsonArray{0, 10, 5}, QJsonArray{12, 20, 3}}}}));
    QVERIFY(!clips.at(1).contains("karaoke"));
    QVERIFY(!clips.at(2).contains("karaoke"));
    QCOMPARE(clips.at(0).value("params")["fontSize"].toDouble(), 52.0);
}

// Words are joined until the group has at least two letters and is long enough; whatever is left
// at the end of the sentence is placed as it is. In the first row "a" lasts 20 frames but is one
// letter, so it waits for "b" and gives 0 to 22. "cd" has two letters and 8 frames and stands
// alone. "e" is the leftover.
void TestCaptions::wordGroups_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<QVariantList>("words");
    QTest::addColumn<QStringList>("groups"); // text@start+duration
    // At 30 fps a group spans at least round(7.5) = 8 frames.
    QTest::newRow("one letter waits for the next word")
        << 30 << QVariantList{word("a", 0, 20), word("b", 20, 22), word("cd", 30, 38), word("e", 40, 41)}
        << QStringList{"ab@0+22", "cd@30+8", "e@40+1"};
    // "ab" is one frame short of 8, so "cd" joins it and the group runs from 0 to 15.
    QTest::newRow("seven frames are too short")
        << 30 << QVariantList{word("ab", 0, 7), word("cd", 7, 15)} << QStringList{"abcd@0+15"};
    QTest::newRow("eight frames are enough") << 30 << QVariantList{word("ab", 0, 8), word("cd", 8, 16)}
                                             << QStringList{"ab@0+8", "cd@8+8"};
    // Spaces around a word are cut off, and a word that is blank makes no group and does not
    // lengthen the one before.
    QTest::newRow("spaces trimmed, nothing left")
        << 30 << QVariantList{word(" hello ", 0, 10), word("  ", 10, 20)} << QStringList{"hello@0+10"};
    // The end is the latest end seen so far in the sentence.
    QTest::newRow("latest end") << 30 << QVariantList{word("ab", 0, 30), word("cd", 10, 12)}
                                << QStringList{"ab@0+30", "cd@10+20"};
    // At 10 fps the shortest group is a quarter of a second as well, 2.5 frames, so the 2 frames
    // of "ab" are not enough and "cd" joins it.
    QTest::newRow("10 fps") << 10 << QVariantList{word("ab", 0, 2), word("cd", 3, 6)}
                            << QStringList{"abcd@0+6"};
}

void TestCaptions::wordGroups()
{
    QFETCH(int, fps);
    QFETCH(QVariantList, words);
    QFETCH(QStringList, groups);
    setFps(fps);
    // The row runs from 0 to 50, but the groups take their times from the words. The result counts
    // clips, not rows, so one row can return 3.
    QCOMPARE(project->placeCaptions({row("sentence", 0, 50, words)}, "word"), int(groups.size()));
    QStringList placed;
    for (const QJsonObject& clip : textClips(session().composition())) {
        placed << QStringLiteral("%1@%2+%3")
                      .arg(clip.value("text").toString())
                      .arg(clip.value("start").toInt())
                      .arg(clip.value("duration").toInt());
        // Word groups are larger, have a thicker outline and sit at another height than sentence
        // captions, in every group of the row.
        QCOMPARE(clip.value("params")["fontSize"].toDouble(), 72.0);
        QCOMPARE(clip.value("params")["outline"].toDouble(), 5.0);
        QCOMPARE(clip.value("params")["y"].toDouble(), 0.3 * 1080);
    }
    QCOMPARE(placed, groups);
}

// The animation lasts 0.15 seconds, rounded to whole frames: 4.5 becomes 5 at 30 fps, 1.5 becomes
// 2 at 10 fps, and 60 fps gives 9 exactly.
void TestCaptions::popFrames_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("frames");
    QTest::newRow("30 fps") << 30 << 5; // round(4.5)
    QTest::newRow("10 fps") << 10 << 2;
    QTest::newRow("60 fps") << 60 << 9;
}

void TestCaptions::popFrames()
{
    QFETCH(int, fps);
    QFETCH(int, frames);
    setFps(fps);
    // One call with a row that has words and one that has none, to show that the word style is
    // decided row by row.
    QCOMPARE(project->placeCaptions({row("ab", 0, 50, {word("ab", 0, 40)}), row("no words", 50, 60)}, "word"), 2);
    const QList<QJsonObject> clips = textClips(session().composition());
    QCOMPARE(clips.at(0).value("textAnimation").toObject(),
             (QJsonObject{{"in", "pop"}, {"out", "none"}, {"frames", frames}}));
    // A row without words is a sentence clip even in the word style.
    QVERIFY(!clips.at(1).contains("textAnimation"));
    QCOMPARE(clips.at(1).value("params")["fontSize"].toDouble(), 52.0);
}

// Segments are timed in seconds of the clip's source. They are mapped to timeline frames through
// sourceIn and speed, and cut to the part of the source that the clip shows.
void TestCaptions::segmentEdges()
{
    // Any clip maps its source seconds; a shape needs no asset.
    QJsonObject clip = session().newClip("shape");
    clip["id"] = "c";
    clip["start"] = 100;
    clip["duration"] = 90; // source 2 .. 8 at speed 2
    clip["sourceIn"] = 2.0;
    clip["speed"] = 2.0;
    clip["track"] = 0;
    setClips({clip});
    // A source second s lands on frame 100 + (s - 2) / 2 × 30. So 3 gives 115, 7 gives 175, and 8,
    // the clip's end, gives 190.
    const QVariantList segments{
        // Ends exactly at sourceIn: dropped.
        QVariantMap{{"start", 1.0}, {"end", 2.0}, {"text", "before"}},
        QVariantMap{{"start", 1.0}, {"end", 3.0}, {"text", "kept"},
                    {"words", QVariantList{QVariantMap{{"start", 1.0}, {"end", 2.0}, {"text", "edge"}},
                                           QVariantMap{{"start", 1.0}, {"end", 1.5}, {"text", "gone"}},
                                           QVariantMap{{"start", 2.5}, {"end", 3.0}, {"text", "in"}}}}},
        QVariantMap{{"start", 7.0}, {"end", 20.0}, {"text", "clipped"}},
        QVariantMap{{"start", 8.0}, {"end", 9.0}, {"text", "after"}},
    };
    // "before" ends where the clip starts and "after" starts where it ends. Touching an edge is
    // not enough for a sentence, so two of four are left.
    QCOMPARE(project->captionsFromSegments("c", segments, "karaoke"), 2);
    const QList<QJsonObject> clips = textClips(session().composition());
    QCOMPARE(clips.at(0).value("text").toString(), QStringLiteral("kept"));
    QCOMPARE(clips.at(0).value("start").toInt(), 100);
    QCOMPARE(clips.at(0).value("duration").toInt(), 15); // source 3 at speed 2: 100 + round(15)
    // "edge" ends at sourceIn: kept, on the clip's first frame; "gone" is not.
    // The words hold more characters than "kept", so the last gets one.
    QCOMPARE(clips.at(0).value("karaoke")["words"].toArray(),
             (QJsonArray{QJsonArray{0, 0, 4}, QJsonArray{8, 15, 1}}));
    // "clipped" runs to source 20 but is cut at 8, so it fills frames 175 to 190, the last 15 of
    // the clip.
    QCOMPARE(clips.at(1).value("start").toInt(), 175);
    QCOMPARE(clips.at(1).value("duration").toInt(), 15);
}

void TestCaptions::segmentRefusals()
{
    QJsonObject clip = session().newClip("audio");
    clip["id"] = "c";
    clip["track"] = 3;
    setClips({clip});
    // The clip is looked for first: with an unknown id and no segments, the message is about the
    // clip and not about missing text.
    QCOMPARE(project->captionsFromSegments("other", {}, "normal"), 0);
    QCOMPARE(session().message(), QStringLiteral("字幕を付けるクリップが見つかりません"));
    // The sentence lies far past the part of the source that the clip shows, so nothing is left to
    // place, and that has a message of its own.
    QCOMPARE(project->captionsFromSegments("c", {QVariantMap{{"start", 100}, {"end", 200}, {"text", "x"}}}, "normal"),
             0);
    QCOMPARE(session().message(), QStringLiteral("字幕にする文がありませんでした"));
    // With a time curve, sourceIn and speed no longer describe how source seconds map to frames.
    // The call asks for the curve to be removed instead of placing captions at wrong times.
    clip["timeRemap"] = QJsonArray{QJsonArray{0, 0}, QJsonArray{30, 1}};
    setClips({clip});
    QCOMPARE(project->captionsFromSegments("c", {QVariantMap{{"start", 0}, {"end", 1}, {"text", "x"}}}, "normal"), 0);
    QCOMPARE(session().message(), QStringLiteral("時間カーブを解除してからこの操作を行ってください"));
}

// The first row is fine, but the second ends at 10368100, past the last allowed frame 10368000.
// The call is all or nothing: the good row must not stay behind, and the document and undo count
// are as before.
void TestCaptions::validationRollsBack()
{
    const QJsonObject before = session().document();
    const int undo = int(session().undoStack().size());
    QCOMPARE(project->placeCaptions({row("fine", 0, 30), row("too late", 10367990, 10368100)}, "normal"), 0);
    QCOMPARE(session().document(), before);
    QCOMPARE(int(session().undoStack().size()), undo);
    QVERIFY(!session().message().isEmpty());
    // The exact words of the refusal are left open. It has to say something, and that must not be
    // the message of a successful placement.
    QVERIFY(!session().message().startsWith(QStringLiteral("台本から")));
}

void TestCaptions::clipLimit()
{
    QList<QJsonObject> many;
    // 9999 clips leave room for exactly one more below the limit of 10000.
    for (int i = 0; i < 9999; ++i)
        many << caption("c", i % 1000, 0);
    setClips(many);
    // One row fits; the next one is not placed.
    QCOMPARE(project->placeCaptions({row("last", 0, 30), row("over", 30, 60)}, "normal"), 1);
    QCOMPARE(session().composition().value("clips").toArray().size(), 10000);
    // Undo count and revision are read after the partly placed call, since that one did change the
    // document.
    const int undo = int(session().undoStack().size());
    const int revision = session().revision();
    // With no room at all, the call returns 0 with a message and records nothing, unlike the call
    // before, which placed what it could.
    QCOMPARE(project->placeCaptions({row("more", 0, 30)}, "normal"), 0);
    QCOMPARE(session().message(), QStringLiteral("クリップ数の上限（10000）に達しています"));
    QCOMPARE(int(session().undoStack().size()), undo);
    QCOMPARE(session().revision(), revision);
}

// A new project has no transcript; the call says so and places nothing.
void TestCaptions::noTranscriptRows()
{
    QCOMPARE(project->captionsFromTranscript("normal"), 0);
    QCOMPARE(session().message(), QStringLiteral("台本がありません"));
}

// Covers the sources a row can draw on: A has a translation and an emptied speaker, B has neither
// and lies on a track that is locked below, C has an empty translation. The shape is not a caption
// and must not show up.
void TestCaptions::captionRows()
{
    QJsonObject a = caption("A", 30);
    a["translations"] = QJsonObject{{"en", "A in English"}};
    a["speaker"] = "Ann";
    a["speakers"] = QJsonObject{{"en", ""}};
    QJsonObject b = caption("B", 10, 0);
    QJsonObject c = caption("C", 30);
    c["translations"] = QJsonObject{{"en", ""}};
    QJsonObject shape = session().newClip("shape");
    QList<QJsonObject> clips{a, b, shape, c};
    setClips(clips);
    QJsonObject composition = session().composition();
    QJsonArray tracks = composition.value("tracks").toArray();
    QJsonObject first = tracks.at(0).toObject();
    first["locked"] = true;
    tracks[0] = first;
    composition["tracks"] = tracks;
    fixtures::storeComposition(session(), composition);

    // The language is trimmed and put in lower case before the lookup, so "EN " finds the entries
    // stored under "en".
    const QVariantList rows = project->captionRows("EN ");
    QCOMPARE(rows.size(), 3);
    QStringList seen;
    for (const QVariant& value : rows) {
        const QVariantMap r = value.toMap();
        // Booleans are read as text here, so one string per row shows all six members in a
        // failure.
        seen << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(r.value("text").toString(), r.value("speaker").toString())
                    .arg(r.value("start").toInt())
                    .arg(r.value("duration").toInt())
                    .arg(r.value("translated").toString(), r.value("locked").toString());
    }
    // Sorted by start, equal starts in clip order; an empty translation wins.
    QCOMPARE(seen, (QStringList{"B||10|30|false|true", "A in English||30|30|true|false", "||30|30|true|false"}));
    // A has no speaker stored for "ja", so its own speaker Ann is shown. For "en" an empty name is
    // stored, and that hides Ann in the rows above. Row 1 is A, because B starts earlier.
    QCOMPARE(project->captionRows("ja").at(1).toMap().value("speaker").toString(), QStringLiteral("Ann"));
    // A text that is not a language code gives no rows at all, rather than rows in the original
    // text.
    QVERIFY(project->captionRows(QStringLiteral("日本語")).isEmpty());
}

// An edit in one language is stored beside the caption's own text and speaker, which stay as they
// are. Start and duration belong to the clip itself, so changing them moves the caption for all
// languages.
void TestCaptions::updateCaption()
{
    QJsonObject a = caption("元の字幕", 30);
    a["id"] = "a";
    a["speaker"] = "Ann";
    setClips({a});
    QVERIFY(project->updateCaption("a", "JA", "日本語の字幕", "  話者  ", 40, 50));
    const QJsonObject clip = fixtures::clipById(session(), "a");
    QCOMPARE(clip.value("text").toString(), QStringLiteral("元の字幕"));
    QCOMPARE(clip.value("speaker").toString(), QStringLiteral("Ann"));
    // "JA" is stored under "ja", the form in which lookups search.
    QCOMPARE(clip.value("translations").toObject(), (QJsonObject{{"ja", QStringLiteral("日本語の字幕")}}));
    QCOMPARE(clip.value("speakers").toObject(), (QJsonObject{{"ja", QStringLiteral("話者")}}));
    QCOMPARE(clip.value("start").toInt(), 40);
    QCOMPARE(clip.value("duration").toInt(), 50);
    // Other languages still show the caption's own text.
    QCOMPARE(project->captionRows("en").at(0).toMap().value("text").toString(), QStringLiteral("元の字幕"));
    QVERIFY(session().message().isEmpty());
    // An unknown id returns false without a message, unlike the refusals in the limit table.
    QVERIFY(!project->updateCaption("missing", "ja", "x", "", 0, 1));
    QVERIFY(session().message().isEmpty());
}

// Each row differs from "fine" in one value, so a refusal has one possible reason. The end of a
// caption may reach frame 10368000: 10367970 + 30 is accepted, and starting one frame later is
// refused.
void TestCaptions::updateCaptionLimits_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<int>("speakerLength");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("fine") << "en" << 10 << 10 << 0 << 30 << true;
    QTest::newRow("duration 0") << "en" << 10 << 10 << 0 << 0 << false;
    QTest::newRow("negative start") << "en" << 10 << 10 << -1 << 30 << false;
    QTest::newRow("ends at the limit") << "en" << 10 << 10 << 10367970 << 30 << true;
    QTest::newRow("ends past the limit") << "en" << 10 << 10 << 10367971 << 30 << false;
    QTest::newRow("16384 characters") << "en" << 16384 << 10 << 0 << 30 << true;
    QTest::newRow("16385 characters") << "en" << 16385 << 10 << 0 << 30 << false;
    QTest::newRow("speaker of 101") << "en" << 10 << 101 << 0 << 30 << false;
    QTest::newRow("bad language") << "日本語" << 10 << 10 << 0 << 30 << false;
}

void TestCaptions::updateCaptionLimits()
{
    QFETCH(QString, language);
    QFETCH(int, textLength);
    QFETCH(int, speakerLength);
    QFETCH(int, start);
    QFETCH(int, duration);
    QFETCH(bool, accepted);
    QJsonObject a = caption("a", 0);
    a["id"] = "a";
    setClips({a});
    // Read after setClips(), so a change means that the refused call itself touched the document.
    const int revision = session().revision();
    QCOMPARE(project->updateCaption("a", language, QString(textLength, u'x'), QString(speakerLength, u's'), start,
                                    duration),
             accepted);
    if (!accepted) {
        // All refusals in the table share this one message, which names language, text length and
        // timing together.
        QCOMPARE(session().message(), QStringLiteral("言語・文章の長さ・字幕の開始と長さを確認してください。"));
        QCOMPARE(session().revision(), revision);
    }
}

// The caption already holds 64 translations, the most allowed. A new language is refused, while
// changing one of the 64 still works, since the count does not grow.
void TestCaptions::sixtyFiveLanguages()
{
    QJsonObject a = caption("a", 0);
    a["id"] = "a";
    QJsonObject translations;
    for (int i = 0; i < 64; ++i)
        translations[QStringLiteral("zzx-%1").arg(i)] = "t";
    a["translations"] = translations;
    setClips({a});
    QVERIFY(!project->updateCaption("a", "en", "new", "", 0, 30));
    QCOMPARE(session().message(), QStringLiteral("1つの字幕に登録できる言語は64件までです。"));
    QVERIFY(project->updateCaption("a", "zzx-3", "changed", "", 0, 30));
    QCOMPARE(fixtures::clipById(session(), "a").value("translations").toObject().value("zzx-3").toString(), QStringLiteral("changed"));
}

// One caption lies on a locked track and the other on a free one. A change of style covers all
// captions or none: the locked one stops the call, and the free one must not be changed either.
void TestCaptions::lockedCaptions()
{
    QJsonObject a = caption("a", 0, 0);
    a["id"] = "a";
    setClips({a, caption("b", 10)});
    QJsonObject composition = session().composition();
    QJsonArray tracks = composition.value("tracks").toArray();
    QJsonObject first = tracks.at(0).toObject();
    first["locked"] = true;
    tracks[0] = first;
    composition["tracks"] = tracks;
    fixtures::storeComposition(session(), composition);
    // Taken after the track is locked, and compared after both refusals.
    const QJsonObject before = session().document();
    QVERIFY(!project->updateCaption("a", "ja", "x", "", 0, 30));
    QCOMPARE(session().message(), QStringLiteral("字幕のトラックがロックされています。"));
    QVERIFY(!project->styleCaptions({{"font", "Other"}, {"fontSize", 60}}));
    QCOMPARE(session().message(), QStringLiteral("ロックされた字幕があるため、一括変更は行っていません。"));
    QCOMPARE(session().document(), before);
}

// A new font size has to be the size that is seen. Keyframes and expressions on fontSize would
// still override the parameter, so they are removed, while those on other parameters such as x
// stay.
void TestCaptions::styleCaptions()
{
    QJsonObject a = caption("a", 0);
    a["font"] = "Keep Me";
    a["keyframes"] = QJsonObject{{"fontSize", QJsonArray{QJsonObject{{"frame", 0}, {"value", 80}, {"easing", "linear"}}}},
                                 {"x", QJsonArray{QJsonObject{{"frame", 0}, {"value", 1}, {"easing", "linear"}}}}};
    a["expressions"] = QJsonObject{{"fontSize", "40"}};
    QJsonObject b = caption("b", 10);
    b["expressions"] = QJsonObject{{"fontSize", "40"}, {"x", "1"}};
    setClips({a, b, session().newClip("shape")});
    const int undo = int(session().undoStack().size());
    // A blank font means that each caption keeps the font it has; the size still applies to all of
    // them. The whole change is one undo step.
    QVERIFY(project->styleCaptions({{"font", "  "}, {"fontSize", 52}}));
    QCOMPARE(int(session().undoStack().size()), undo + 1);
    const QList<QJsonObject> clips = textClips(session().composition());
    QCOMPARE(clips.at(0).value("font").toString(), QStringLiteral("Keep Me"));
    QCOMPARE(clips.at(1).value("font").toString(), QStringLiteral("Yu Gothic UI"));
    for (const QJsonObject& clip : clips)
        QCOMPARE(clip.value("params")["fontSize"].toDouble(), 52.0);
    QCOMPARE(clips.at(0).value("keyframes").toObject().keys(), QStringList{"x"});
    // The size was the only expression of this caption, so the emptied member is removed as well.
    // The second caption keeps its x expression and with it the member.
    QVERIFY(!clips.at(0).contains("expressions"));
    QCOMPARE(clips.at(1).value("keyframes").toObject(), QJsonObject{});
    QCOMPARE(clips.at(1).value("expressions").toObject(), (QJsonObject{{"x", "1"}}));
    // A font name that is given replaces that of each caption, with the spaces around it cut off.
    // The size need not be a whole number.
    QVERIFY(project->styleCaptions({{"font", " Noto Sans "}, {"fontSize", 60.5}}));
    QCOMPARE(textClips(session().composition()).at(0).value("font").toString(), QStringLiteral("Noto Sans"));
}

// Unusable sizes and fonts, among them a size given as text, which is refused even though "52"
// could be read as a number. The last row has a valid style but no caption to apply it to.
void TestCaptions::styleRefusals_data()
{
    QTest::addColumn<QVariantMap>("style");
    QTest::addColumn<bool>("withCaptions");
    QTest::newRow("size 7") << QVariantMap{{"font", ""}, {"fontSize", 7}} << true;
    QTest::newRow("size 401") << QVariantMap{{"font", ""}, {"fontSize", 401}} << true;
    QTest::newRow("no size") << QVariantMap{{"font", "F"}} << true;
    QTest::newRow("size as text") << QVariantMap{{"font", "F"}, {"fontSize", "52"}} << true;
    QTest::newRow("infinite size") << QVariantMap{{"fontSize", qInf()}} << true;
    QTest::newRow("font of 257") << QVariantMap{{"font", QString(257, u'f')}, {"fontSize", 52}} << true;
    QTest::newRow("no captions") << QVariantMap{{"font", ""}, {"fontSize", 52}} << false;
}

void TestCaptions::styleRefusals()
{
    QFETCH(QVariantMap, style);
    QFETCH(bool, withCaptions);
    if (withCaptions)
        setClips({caption("a", 0)});
    const QJsonObject before = session().document();
    QVERIFY(!project->styleCaptions(style));
    // These refusals are silent, unlike the one for locked captions; the result false is the only
    // sign.
    QVERIFY(session().message().isEmpty());
    QCOMPARE(session().document(), before);
}

void TestCaptions::captionLanguage()
{
    const int undo = int(session().undoStack().size());
    // The code is stored in lower case, whatever way it was typed.
    QVERIFY(project->setCaptionLanguage("zh-Hant"));
    QCOMPARE(session().document().value("captionLanguage").toString(), QStringLiteral("zh-hant"));
    QCOMPARE(int(session().undoStack().size()), undo + 1);
    // Trimmed and in lower case this is the language already set, so the call succeeds without
    // adding an undo step.
    QVERIFY(project->setCaptionLanguage(" ZH-HANT"));
    QCOMPARE(int(session().undoStack().size()), undo + 1);
    for (const QString& bad : {QString(), QStringLiteral("日本語"), QStringLiteral("x")}) {
        // The message is cleared in each round, so that a text left by the code before cannot
        // satisfy the check.
        session().clearMessage();
        QVERIFY(!project->setCaptionLanguage(bad));
        QCOMPARE(session().message(), QStringLiteral("ja、en、zh-hant などの言語コードを指定してください。"));
    }
    QCOMPARE(int(session().undoStack().size()), undo + 1);
    // The document had no caption language before, so undo must take the member away again and not
    // leave it empty.
    session().undo();
    QVERIFY(!session().document().contains("captionLanguage"));
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
