// The silence dialog and the caption editor in the real main window under
// Xvfb, driven as the user drives them; any QML warning fails a test.

#include "app/windowfixture.h"
#include "common/testfiles.h"
#include "media/mediafixtures.h"

#include <QJsonArray>
#include <QtTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// Walks the item tree depth first and leaves out whatever lies under an invisible item. Repeated
// rows and boxes share one object name, so a lookup of a single item is not enough. The results
// keep the order of childItems, which is why the same index in "captionText" and "captionApply"
// means the same row. A null start gives an empty list.
QList<QQuickItem*> visibleNamed(QQuickItem* below, const QString& name)
{
    QList<QQuickItem*> found;
    if (!below || !below->isVisible())
        return found;
    if (below->objectName() == name)
        found << below;
    for (QQuickItem* child : below->childItems())
        found << visibleNamed(child, name);
    return found;
}

// A dialog is not an item itself, so a walk through the item tree has to start at its contentItem.
// The name must be that of an existing dialog.
QQuickItem* contentOf(WindowFixture& f, const QString& dialog)
{
    return qvariant_cast<QQuickItem*>(f.object(dialog)->property("contentItem"));
}

// The duration is taken from the caller and not read from the file, so it has to agree with the
// length made in initTestCase: 10 for talk.wav, 100.15 for many.wav.
QJsonObject audioAsset(const QString& id, const QString& path, double seconds)
{
    return QJsonObject{{"id", id},        {"type", "audio"},      {"name", "talk.wav"}, {"path", path},
                       {"duration", seconds}, {"hasAudio", true}};
}

} // namespace

// initTestCase makes two sound files with known pauses, from which the silence tests work out
// their expected counts and seconds. The caption tests need no media. Each test opens a document
// of its own in a fresh window, acts through the items of the dialog and then reads the result
// from the project, not only from the dialog.
class SpeechDialogsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void silenceDialogPreviewsAndCuts();
    void silenceDialogDrawsAtMost200Boxes();
    void silenceNeedsASoundClip();
    void captionEditorEditsPerLanguage();
    // Qt Test pairs this slot with the next by the _data ending and runs that test, with init
    // before it, once for each row.
    void captionExportFollowsTheFilter_data();
    void captionExportFollowsTheFilter();

private:
    QJsonObject soundClip(WindowFixture& f, const QString& asset, int frames) const;
    bool openCaptions(WindowFixture& f);

    QTemporaryDir media;
    QString talk;
    QString many;
};

void SpeechDialogsTest::initTestCase()
{
    QVERIFY(media.isValid());
    talk = media.filePath("talk.wav");
    many = media.filePath("many.wav");
    // A tone with a 1 s pause at 6 s, and one with 250 pauses of 0.25 s.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i",
                                 "aevalsrc='0.5*sin(2*PI*440*t)*not(between(t\\,6\\,7))':s=48000:d=10", talk}),
             QString());
    // Within each 0.4 s the tone sounds for 0.15 s and pauses for 0.25 s. Up to 100 s that makes
    // 100 / 0.4 = 250 pauses, and the last 0.15 s of tone closes the final one.
    QCOMPARE(MediaFixtures::run({"-f", "lavfi", "-i",
                                 "aevalsrc='0.5*sin(2*PI*440*t)*not(gte(mod(t\\,0.4)\\,0.15)*lt(t\\,100))':s=48000:"
                                 "d=100.15",
                                 many}),
             QString());
}

// Runs before each test and each data row, so that neither settings nor recoveries of an earlier
// window reach the next one.
void SpeechDialogsTest::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

// The clip has the id "s" and starts at frame 0, which the tests rely on when they select or open
// it. At 30 frames a second, 300 frames are the 10.0 s and 3000 frames the 100.0 s in the status
// texts.
QJsonObject SpeechDialogsTest::soundClip(WindowFixture& f, const QString& asset, int frames) const
{
    return f.clip("audio", {{"id", "s"}, {"assetId", asset}, {"start", 0}, {"duration", frames}, {"track", 3},
                            {"name", QStringLiteral("話し声")}});
}

void SpeechDialogsTest::silenceDialogPreviewsAndCuts()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({soundClip(f, "a", 300)}, {audioAsset("a", talk, 10)})));
    f.project().select("s");
    QVERIFY(f.chooseMenu("編集", "無音部分をカット…"));
    QObject* dialog = f.object("silenceDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("無音部分をカット"));
    QCOMPARE(f.item("silenceClipName")->property("text").toString(), QStringLiteral("話し声"));
    // The 1 s pause loses 0.12 s at either end, which leaves 6.88 - 6.12 = 0.76 s to cut, shown as
    // 0.8. The remaining 10 - 0.76 = 9.24 s is shown as 9.2.
    QQuickItem* status = f.item("silenceStatus");
    QQuickItem* cut = f.item("silenceCutButton");
    // The envelope fills in by itself once it has been analysed.
    QTRY_COMPARE_WITH_TIMEOUT(status->property("text").toString(),
                              QStringLiteral("1 か所・0.8 秒をカットします（10.0 秒 → 9.2 秒）"), 20000);
    QCOMPARE(status->property("color").value<QColor>(), QColor("#8ee2cb"));
    QVERIFY(cut->isEnabled());
    const QList<QQuickItem*> boxes = visibleNamed(contentOf(f, "silenceDialog"), "silenceBox");
    QCOMPARE(boxes.size(), 1);
    // The box lies at 6.12 .. 6.88 of the 10 s strip.
    const double width = f.item("silenceStrip")->width();
    // Positions are shares of the strip: 6.12 / 10 = 0.612 and 0.76 / 10 = 0.076. On a strip 600
    // wide the box starts at 367.2 and is 45.6 wide; 2 units of rounding are allowed.
    QVERIFY(std::abs(boxes.at(0)->x() - 0.612 * width) <= 2);
    QVERIFY(std::abs(boxes.at(0)->width() - 0.076 * width) <= 2);
    // The address holds the asset, the start and end in seconds, the width in whole units, the
    // height and the colour. Only this beginning is compared; what follows the last slash is left
    // open.
    const QString waveform = f.item("silenceWaveform")->property("source").toString();
    QVERIFY2(waveform.startsWith(QStringLiteral("image://waveform/a/0.000/10.000/%1/70/8ee2cb/").arg(qRound(width))),
             qPrintable(waveform));

    // A longer least silence finds nothing; the button goes off.
    f.item("silenceMinimum")->setProperty("value", 1.5);
    QTRY_COMPARE(status->property("text").toString(), QStringLiteral("条件に合う無音部分はありません"));
    QVERIFY(!cut->isEnabled());
    QVERIFY(visibleNamed(contentOf(f, "silenceDialog"), "silenceBox").isEmpty());
    // Back below the 1 s pause, so that there is something to cut again. The button is waited for,
    // because the result follows the value with a delay.
    f.item("silenceMinimum")->setProperty("value", 0.5);
    QTRY_VERIFY(cut->isEnabled());
    f.item("silenceRippleAll")->setProperty("checked", false);
    // The message says 0.7 s where the preview said 0.8. Whole frames agree with this: 6.12 s is
    // frame 183.6 and 6.88 s is frame 206.4, so frames 184 to 206 make 22 frames, or 0.73 s.
    f.click(cut);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.project().messageText(), QStringLiteral("1か所・0.7秒をカットしました"));
    // A cut in the middle of the only sound clip leaves one piece before the pause and one after
    // it.
    int pieces = 0;
    for (const QVariant& clip : f.project().clips())
        pieces += clip.toMap().value("type") == "audio";
    QCOMPARE(pieces, 2);
    VERIFY_NO_QML_WARNINGS(f);
}

void SpeechDialogsTest::silenceDialogDrawsAtMost200Boxes()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({soundClip(f, "m", 3000)}, {audioAsset("m", many, 100.15)})));
    f.eval("window.openSilence('s')");
    QObject* dialog = f.object("silenceDialog");
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The least silence has to be below the 0.25 s of each pause and the padding zero, so that
    // each pause counts in full: 250 × 0.25 = 62.5 s, and 100 - 62.5 = 37.5 s remain.
    f.item("silenceMinimum")->setProperty("value", 0.2);
    f.item("silencePadding")->setProperty("value", 0.0);
    // The button is enabled once the envelope has been analysed, which can take a while for 100 s
    // of sound. The status is compared only after that.
    QTRY_VERIFY_WITH_TIMEOUT(f.item("silenceCutButton")->isEnabled(), 20000);
    QCOMPARE(f.item("silenceStatus")->property("text").toString(),
             QStringLiteral("250 か所・62.5 秒をカットします（100.0 秒 → 37.5 秒）"));
    // The limit of 200 concerns the drawing alone: the status above still counts all 250 pauses.
    QCOMPARE(visibleNamed(contentOf(f, "silenceDialog"), "silenceBox").size(), 200);
    VERIFY_NO_QML_WARNINGS(f);
}

void SpeechDialogsTest::silenceNeedsASoundClip()
{
    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject title = f.clip("text", {{"id", "t"}, {"start", 0}, {"duration", 30}});
    QVERIFY(f.open(WindowFixture::document({title})));
    f.project().select("t");
    QVERIFY(f.chooseMenu("編集", "無音部分をカット…"));
    QCOMPARE(f.project().messageText(), QStringLiteral("無音カットする動画・音声のクリップを選択してください"));
    // With a text clip selected, the menu entry leaves only the message; the dialog must not open
    // empty.
    QVERIFY(!f.object("silenceDialog")->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

// False means that the menu entry could not be chosen or the editor had not finished opening
// within 3 s.
bool SpeechDialogsTest::openCaptions(WindowFixture& f)
{
    if (!f.chooseMenu("編集", "字幕一覧・言語別編集…"))
        return false;
    QObject* dialog = f.object("captionEditor");
    return QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000);
}

void SpeechDialogsTest::captionEditorEditsPerLanguage()
{
    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject hello = f.clip("text", {{"id", "h"}, {"text", QStringLiteral("こんにちは")}, {"start", 30},
                                        {"duration", 30}, {"track", 2},
                                        {"translations", QJsonObject{{"en", "Hello"}}}});
    QJsonObject locked = f.clip("text", {{"id", "l"}, {"text", QStringLiteral("固定")}, {"start", 0},
                                         {"duration", 30}, {"track", 0}});
    QJsonObject document = WindowFixture::document({hello, locked});
    // toObject and toArray return copies, so a change in the innermost track does not reach the
    // document. Each level is written back from the inside out; leave one out and track 0 stays
    // unlocked.
    QJsonObject compositions = document["compositions"].toObject();
    QJsonObject main = compositions["main"].toObject();
    QJsonArray tracks = main["tracks"].toArray();
    QJsonObject first = tracks.at(0).toObject();
    first["locked"] = true;
    tracks[0] = first;
    main["tracks"] = tracks;
    compositions["main"] = main;
    document["compositions"] = compositions;
    QVERIFY(f.open(document));
    QVERIFY(openCaptions(f));
    QObject* editor = f.object("captionEditor");
    QCOMPARE(editor->property("title").toString(), QStringLiteral("字幕一覧・言語別編集"));
    QQuickItem* field = f.item("captionLanguageField");
    QCOMPARE(field->property("text").toString(), QStringLiteral("ja"));
    QQuickItem* content = contentOf(f, "captionEditor");
    QTRY_COMPARE(visibleNamed(content, "captionRow").size(), 2);
    // Sorted by start: the locked caption first, its 反映 off.
    const auto texts = [&] {
        QStringList list;
        for (QQuickItem* item : visibleNamed(content, "captionText"))
            list << item->property("text").toString();
        return list;
    };
    QCOMPARE(texts(), (QStringList{"固定", "こんにちは"}));
    QList<QQuickItem*> apply = visibleNamed(content, "captionApply");
    QVERIFY(!apply.at(0)->isEnabled());
    QVERIFY(apply.at(1)->isEnabled());

    // Another language, on finishing the field.
    field->setProperty("text", "EN");
    // Setting the text from code does not count as finishing the input, so the signal is sent by
    // hand. The language is stored as "en" although "EN" was entered. The caption without an
    // English translation goes on showing its own text.
    QVERIFY(QMetaObject::invokeMethod(field, "editingFinished"));
    QTRY_COMPARE(texts(), (QStringList{"固定", "Hello"}));
    f.click(f.item("captionShowLanguage"));
    QCOMPARE(f.project().editSession().document().value("captionLanguage").toString(), QStringLiteral("en"));

    // An edit of the English text, speaker and timing.
    QQuickItem* text = visibleNamed(content, "captionText").at(1);
    text->setProperty("text", "Hello there");
    // The spaces around the name are there to be removed: the project is expected to hold "Ann".
    visibleNamed(content, "captionSpeaker").at(1)->setProperty("text", " Ann ");
    visibleNamed(content, "captionStart").at(1)->setProperty("value", 45);
    f.click(visibleNamed(content, "captionApply").at(1));
    // Reads the clip back from the project, so the checks see what was applied and not what the
    // fields show. If the clip were gone, the empty object would fail them.
    const QJsonObject edited = [&] {
        for (const QVariant& clip : f.project().clips()) {
            if (clip.toMap().value("id") == "h")
                return QJsonObject::fromVariantMap(clip.toMap());
        }
        return QJsonObject{};
    }();
    QCOMPARE(edited["translations"].toObject(), (QJsonObject{{"en", "Hello there"}}));
    QCOMPARE(edited["speakers"].toObject(), (QJsonObject{{"en", "Ann"}}));
    QCOMPARE(edited["start"].toInt(), 45);
    // The edit was made in English, so the text and the speaker go under "en" and the Japanese
    // original stays. The start is shared by the languages.
    QCOMPARE(edited["text"].toString(), QStringLiteral("こんにちは"));
    // 移動 seeks to the start box.
    f.click(visibleNamed(content, "captionSeek").at(1));
    QCOMPARE(f.project().playheadFrame(), 45);

    // The style row: a locked caption stops it, an open track lets it through.
    f.item("captionStyleSize")->setProperty("value", 60);
    f.click(f.item("captionStyleApply"));
    QCOMPARE(f.project().messageText(), QStringLiteral("ロックされた字幕があるため、一括変更は行っていません。"));
    // Track 0 holds the locked caption. Once it is unlocked, the same click has to reach both
    // captions, so the loop expects size 60 on every clip.
    f.project().setTrackFlag(0, "locked", false);
    f.click(f.item("captionStyleApply"));
    for (const QVariant& clip : f.project().clips())
        QCOMPARE(clip.toMap().value("params").toMap().value("fontSize").toDouble(), 60.0);
    QVERIFY(f.clickDialogButton(editor, "Dialog.Close"));
    QTRY_VERIFY(!editor->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void SpeechDialogsTest::captionExportFollowsTheFilter_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("begins");
    // The caption begins at frame 30 and lasts 30 frames, which is 1 s to 2 s. SubRip puts a comma
    // before the milliseconds; WebVTT puts a dot there and opens with its header line.
    QTest::newRow("SubRip") << 0 << "srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nこんにちは\n");
    QTest::newRow("WebVTT") << 1 << "vtt" << QByteArray("WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nこんにちは\n");
}

void SpeechDialogsTest::captionExportFollowsTheFilter()
{
    QFETCH(int, filter);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, begins);
    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject hello = f.clip("text", {{"id", "h"}, {"text", QStringLiteral("こんにちは")}, {"start", 30},
                                        {"duration", 30}, {"track", 2}});
    QVERIFY(f.open(WindowFixture::document({hello})));
    QVERIFY(openCaptions(f));
    QObject* save = f.object("captionExportDialog");
    f.click(f.item("captionExport"));
    QTRY_VERIFY(save->property("visible").toBool());
    QCOMPARE(save->property("title").toString(), QStringLiteral("言語別の字幕を書き出す"));
    QCOMPARE(save->property("nameFilters").toStringList(), (QStringList{"SubRip (*.srt)", "WebVTT (*.vtt)"}));
    // Evaluated with the save dialog as its scope, so selectedNameFilter is the dialog's own. The
    // index picks an entry of nameFilters, 0 for srt and 1 for vtt, and defaultSuffix has to
    // follow it.
    f.eval(QStringLiteral("selectedNameFilter.index = %1").arg(filter), save);
    QCOMPARE(save->property("defaultSuffix").toString(), suffix);
    // The name has no ending, so the file found below shows that the export added the one of the
    // chosen filter.
    const QString file = f.folder.filePath("captions");
    QVERIFY(save->setProperty("file", QUrl::fromLocalFile(file)));
    // Emitting the signal runs the export as after a real choice, but leaves the dialog open;
    // close is called for that.
    QVERIFY(QMetaObject::invokeMethod(save, "accepted"));
    QMetaObject::invokeMethod(save, "close");
    QTRY_VERIFY(QFileInfo::exists(file + "." + suffix));
    QFile written(file + "." + suffix);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY2(written.readAll().startsWith(begins), qPrintable(f.project().messageText()));
    QCOMPARE(f.project().messageText(), QStringLiteral("字幕を%1で保存しました。").arg(suffix.toUpper()));
    VERIFY_NO_QML_WARNINGS(f);
}

QTEST_MAIN(SpeechDialogsTest)
#include "tst_speechdialogs.moc"
