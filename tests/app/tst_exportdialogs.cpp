// The export dialog, the export queue window, the progress window and the
// short dialog in the real main window, driven through their functions, keys
// and buttons; every QML warning fails.

#include "app/windowfixture.h"
#include "project/projectfixtures.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// A 400 × 300 shape on track 0. Start and duration are in frames, and at the 30 fps of these
// documents the default of 60 frames lasts 2 seconds.
QJsonObject shape(const WindowFixture& f, const QString& id, int start = 0, int duration = 60)
{
    return f.clip("shape", {{"id", id}, {"track", 0}, {"start", start}, {"duration", duration},
                            {"shapeWidth", 400}, {"shapeHeight", 300}});
}

// Works on its own copy and returns it, so the caller's document is unchanged. Cases with a local
// variable called canvas have to write ::canvas to reach it.
QJsonObject canvas(QJsonObject document, int width, int height)
{
    document["width"] = width;
    document["height"] = height;
    return document;
}

// What eval() returns may be a plain map or a wrapped script value. A variant that holds no
// QJSValue yields an undefined one, and the map is then taken from the variant itself.
QVariantMap map(const QVariant& value)
{
    return value.value<QJSValue>().isUndefined() ? value.toMap() : value.value<QJSValue>().toVariant().toMap();
}

// "opened" turns true only when the opening transition has ended, later than "visible", hence the
// wait of up to 3 seconds. A null popup, from a name that was not found, gives false.
bool opened(QObject* popup)
{
    return popup && QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 3000);
}

// One of the window's dialogs, opened as its menu entry opens it; null when it
// did not open.
QObject* show(const WindowFixture& f, const char* name)
{
    QObject* dialog = f.object(QString::fromLatin1(name));
    if (!dialog)
        return nullptr;
    QMetaObject::invokeMethod(dialog, "open");
    return opened(dialog) ? dialog : nullptr;
}

// The closing note for every format but SRT, which is written straight away and shows another
// text.
const QString kLeavesEditing = QStringLiteral("書き出しはキューに追加され、順番に処理します。書き出し中も編集を続けられます。");

} // namespace

// Each case makes its own window through WindowFixture and ends by checking for QML warnings. The
// cases share only the temporary folder, the stored settings and the recoveries, and init() clears
// the last two.
class ExportDialogsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void exportButtonOpensTheDialog();
    void presetSizes_data();
    void presetSizes();
    void presetSetsQualityAndLoudness();
    void boxesForFormatAndRange_data();
    void boxesForFormatAndRange();
    void destinationFilters_data();
    void destinationFilters();
    void optionsForEachFormat_data();
    void optionsForEachFormat();
    void selectionRangeIsSentAsCustom();
    void subtitlesAreWrittenAtOnce();
    void refusedMotionBlurQueuesNothing();
    void queueCardsShowStateAndButtons_data();
    void queueCardsShowStateAndButtons();
    void failedJobCard();
    void retryButtonsAndReport();
    void progressWindowFollowsWorkerStarts();
    void shortDialogPlansAndAnalyses();

private:
    // Lives as long as the test object and is not emptied between cases. A case that adds a file
    // should use a name of its own, as the present ones do.
    QTemporaryDir dir;
};

void ExportDialogsTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Settings and recoveries outlive a window. Left in place, they could change what the next case's
// dialogs show at the start.
void ExportDialogsTest::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

void ExportDialogsTest::exportButtonOpensTheDialog()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a", 0, 90)})));
    // A real mouse click, so the button's own wiring is tested; most other cases call open() on
    // the dialog instead.
    f.click(f.item("exportButton"));
    QObject* dialog = f.object("exportDialog");
    QVERIFY(opened(dialog));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("書き出し"));
    QCOMPARE(f.item("exportSummary")->property("text").toString(),
             QStringLiteral("現在のシーケンス  ") + f.project().timecode(90) + QStringLiteral("   ·   30.00 fps"));
    // 90 frames at 30 fps are 3 seconds, shown with three decimals.
    QCOMPARE(f.item("exportEnd")->property("text").toString(), QString("3.000"));
    QCOMPARE(f.item("exportClosingNote")->property("text").toString(), kLeavesEditing);
    QQuickItem* encoders = f.item("exportEncoder");
    QCOMPARE(encoders->property("count").toInt(), 7);
    QString libx264;
    // textAt() belongs to the combo box and is called by name. The argument and return types given
    // here have to fit its signature, or the call fails and the text stays empty.
    QMetaObject::invokeMethod(encoders, "textAt", Q_RETURN_ARG(QString, libx264), Q_ARG(int, 5));
    QCOMPARE(libx264, QStringLiteral("CPU / H.264（libx264）"));
    QVERIFY(f.clickDialogButton(dialog, "Dialog.Cancel"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // Cancelling must leave nothing in the queue.
    QVERIFY(f.project().exportQueue().isEmpty());
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::presetSizes_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<QString>("line");
    QTest::newRow("4K to YouTube 1080p") << QSize(3840, 2160) << 1 << QSize(1920, 1080) << "出力  1920 × 1080";
    // A size of 0 × 0 means that the document's own size is kept. It is sent when the preset would
    // give that very size and when no preset is chosen, while the label still shows the real
    // numbers.
    QTest::newRow("1080p stays") << QSize(1920, 1080) << 1 << QSize(0, 0) << "出力  1920 × 1080";
    QTest::newRow("current settings") << QSize(1920, 1080) << 0 << QSize(0, 0) << "出力  1920 × 1080";
    // The shorter side becomes 720. The longer one would be 1000 × 720 / 562, about 1281.1, and
    // the nearest even number is 1282.
    QTest::newRow("odd ratio rounds to even sides") << QSize(1000, 562) << 3 << QSize(1282, 720) << "出力  1282 × 720";
    // The preset follows the canvas: the shorter side becomes 2160 whichever way the picture
    // stands, so 1080 × 1920 is doubled to 2160 × 3840.
    QTest::newRow("portrait to 4K") << QSize(1080, 1920) << 2 << QSize(2160, 3840) << "出力  2160 × 3840";
}

void ExportDialogsTest::presetSizes()
{
    QFETCH(QSize, canvas);
    QFETCH(int, preset);
    QFETCH(QSize, output);
    QFETCH(QString, line);
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(::canvas(WindowFixture::document({shape(f, "a")}), canvas.width(), canvas.height())));
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    f.eval(QStringLiteral("exportDialog.choosePreset(%1)").arg(preset));
    // The size is checked in three places: the preset's own answer, the label in the dialog, and
    // the options that would be sent with the export.
    const QVariantMap size = map(f.eval(QStringLiteral("exportDialog.presetSize(%1)").arg(preset)));
    QCOMPARE(QSize(size.value("width").toInt(), size.value("height").toInt()), output);
    QCOMPARE(f.item("exportOutputSize")->property("text").toString(), line);
    const QVariantMap options = map(f.eval("exportDialog.exportOptions('file:///tmp/x.mp4')"));
    QCOMPARE(QSize(options.value("width").toInt(), options.value("height").toInt()), output);
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::presetSetsQualityAndLoudness()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    // The starting values, so that the changes below can only come from the preset.
    QCOMPARE(f.item("exportQuality")->property("currentValue").toString(), QString("standard"));
    QVERIFY(!f.item("exportLoudness")->property("checked").toBool());

    // The preset box by keys: one step down is the YouTube preset.
    QQuickItem* presets = f.item("exportPreset");
    presets->forceActiveFocus();
    // Focus arrives only when the window is active, and that may take a moment. A key sent earlier
    // could be lost.
    QTRY_VERIFY(presets->hasActiveFocus());
    f.key(Qt::Key_Down);
    QCOMPARE(presets->property("currentIndex").toInt(), 1);
    // Choosing the preset by key sets quality and loudness too, without further action by the
    // user.
    QCOMPARE(f.item("exportQuality")->property("currentValue").toString(), QString("high"));
    QVERIFY(f.item("exportLoudness")->property("checked").toBool());
    QCOMPARE(f.item("exportLoudness")->property("text").toString(),
             QStringLiteral("実測2パスで音量をそろえる（-14 LUFS・納品設定）"));

    // The quality chosen by hand gives way to the preset's when shown again.
    f.item("exportQuality")->setProperty("currentIndex", 2);
    QMetaObject::invokeMethod(dialog, "close");
    // Waits for the closing transition to end, so that open() is a fresh showing and applies the
    // preset again.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QMetaObject::invokeMethod(dialog, "open");
    QVERIFY(opened(dialog));
    QCOMPARE(f.item("exportQuality")->property("currentValue").toString(), QString("high"));
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::boxesForFormatAndRange_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("range");
    QTest::addColumn<QSize>("canvas");
    // video options, format note, 10-bit, motion blur, loudness, vertical, custom range
    QTest::addColumn<QList<bool>>("visible");
    QTest::addColumn<QString>("note");

    const QSize wide(1920, 1080);
    // The vertical box, sixth in the list, shows only for MP4 over the whole range on a landscape
    // canvas. The next three rows each break one of these conditions.
    QTest::newRow("mp4 whole") << 0 << 0 << wide << QList<bool>{true, false, false, true, true, true, false} << "";
    QTest::newRow("mp4 selection") << 0 << 1 << wide << QList<bool>{true, false, false, true, true, false, false}
                                   << "";
    QTest::newRow("mp4 custom") << 0 << 2 << wide << QList<bool>{true, false, false, true, true, false, true} << "";
    QTest::newRow("mp4 portrait") << 0 << 0 << QSize(1080, 1920)
                                  << QList<bool>{true, false, false, true, true, false, false} << "";
    // The sound formats leave loudness as the only box. SRT, two rows down, has none.
    QTest::newRow("wav") << 1 << 0 << wide << QList<bool>{false, false, false, false, true, false, false} << "";
    QTest::newRow("m4a") << 2 << 0 << wide << QList<bool>{false, false, false, false, true, false, false} << "";
    QTest::newRow("srt") << 3 << 0 << wide << QList<bool>{false, false, false, false, false, false, false} << "";
    // The editing formats show a note and the 10-bit box in place of the video options.
    QTest::newRow("prores") << 4 << 0 << wide << QList<bool>{false, true, true, true, true, false, false}
                            << "画質を落とさずに他の編集ソフトで読み込むための形式です。ファイルは大きくなります。";
    QTest::newRow("prores 4444") << 5 << 0 << wide << QList<bool>{false, true, true, true, true, false, false}
                                 << "背景を透明にして書き出します。Premiere・After Effects・DaVinci Resolve で重ねて使えます。";
    QTest::newRow("dnxhr") << 6 << 0 << wide << QList<bool>{false, true, true, true, true, false, false}
                           << "画質を落とさずに他の編集ソフトで読み込むための形式です。ファイルは大きくなります。";
    // An image sequence has no sound, so the loudness box goes as well.
    QTest::newRow("png") << 7 << 0 << wide << QList<bool>{false, true, true, true, false, false, false}
                         << "指定した名前のフォルダーに1コマずつPNG（透過付き）で保存します。音声は含みません（必要なら音声（WAV）も書き出してください）。";
}

void ExportDialogsTest::boxesForFormatAndRange()
{
    QFETCH(int, format);
    QFETCH(int, range);
    QFETCH(QSize, canvas);
    QFETCH(QList<bool>, visible);
    QFETCH(QString, note);
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(::canvas(WindowFixture::document({shape(f, "a")}), canvas.width(), canvas.height())));
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    f.item("exportFormat")->setProperty("currentIndex", format);
    f.item("exportRange")->setProperty("currentIndex", range);
    // The order must match the list in the visible column, since the loop pairs them by index.
    const QStringList names{"exportVideoOptions", "exportFormatNote", "exportDepth",      "exportMotionBlur",
                            "exportLoudness",     "exportVertical",   "exportCustomRange"};
    // isVisible() also takes the parents into account and would be false for every box in a closed
    // dialog, so the dialog has to be open at this point.
    for (int i = 0; i < names.size(); ++i)
        QVERIFY2(f.item(names.at(i))->isVisible() == visible.at(i), qPrintable(names.at(i)));
    if (!note.isEmpty())
        QCOMPARE(f.item("exportFormatNote")->property("text").toString(), note);
    // Format 3 is SRT, the one with a closing note of its own.
    QCOMPARE(f.item("exportClosingNote")->property("text").toString(),
             format == 3 ? QStringLiteral("表示中のテロップをSRT字幕として保存します。指定範囲の先頭が字幕の0秒になります。")
                         : kLeavesEditing);
    // Index 5 is the vertical box. Its note stays hidden until the box is ticked, and this can be
    // tried only in the rows that show the box.
    if (visible.at(5)) {
        QVERIFY(!f.item("exportVerticalNote")->isVisible());
        f.item("exportVertical")->setProperty("checked", true);
        QVERIFY(f.item("exportVerticalNote")->isVisible());
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::destinationFilters_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mp4") << 0 << "MP4 (*.mp4)" << "mp4";
    QTest::newRow("wav") << 1 << "WAV (*.wav)" << "wav";
    QTest::newRow("m4a") << 2 << "M4A (*.m4a)" << "m4a";
    QTest::newRow("srt") << 3 << "SRT (*.srt)" << "srt";
    QTest::newRow("prores") << 4 << "QuickTime (*.mov)" << "mov";
    // Both ProRes kinds and DNxHR share the same container, and so the same filter and suffix.
    QTest::newRow("prores4444") << 5 << "QuickTime (*.mov)" << "mov";
    QTest::newRow("dnxhr") << 6 << "QuickTime (*.mov)" << "mov";
    // For an image sequence the chosen name becomes a folder, and the filter's text says so.
    QTest::newRow("png") << 7 << "PNG連番のフォルダー名 (*.png)" << "png";
}

void ExportDialogsTest::destinationFilters()
{
    QFETCH(int, format);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    f.item("exportFormat")->setProperty("currentIndex", format);
    // The file dialog is never opened. Its title, filter and suffix follow the format chosen in
    // the export dialog and can be read while it is closed.
    QObject* destination = f.object("exportDestination");
    QVERIFY(destination);
    QCOMPARE(destination->property("title").toString(), QStringLiteral("書き出し先"));
    QCOMPARE(destination->property("nameFilters").toStringList(), QStringList{filter});
    QCOMPARE(destination->property("defaultSuffix").toString(), suffix);
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::optionsForEachFormat_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QVariantMap>("expected");
    // What the formats have in common: the whole range of 90 frames, the automatic encoder and
    // standard quality. SRT is missing from the rows because subtitlesAreWrittenAtOnce() covers
    // it.
    const QVariantMap common{{"range", "all"}, {"start", 0}, {"end", 90}, {"encoder", "auto"},
                             {"quality", "standard"}, {"loudnorm", false}, {"vertical", false}};
    // Copies the common options and adds the row's own, replacing a key that is already there.
    auto with = [&](const QVariantMap& more) {
        QVariantMap options = common;
        for (auto it = more.begin(); it != more.end(); ++it)
            options.insert(it.key(), it.value());
        return options;
    };
    // The 0 × 0 of this row does not last: the test puts 1280 × 720 in its place, because a chosen
    // size does apply to MP4.
    QTest::newRow("mp4") << 0 << with({{"format", "mp4"}, {"depth", 8}, {"width", 0}, {"height", 0}});
    QTest::newRow("wav") << 1 << with({{"format", "wav"}, {"depth", 8}, {"width", 0}, {"height", 0}});
    QTest::newRow("m4a") << 2 << with({{"format", "m4a"}, {"depth", 8}, {"width", 0}, {"height", 0}});
    // The editing formats and PNG start with 10 bits, the ones above with 8.
    QTest::newRow("prores") << 4 << with({{"format", "prores"}, {"depth", 10}, {"width", 0}, {"height", 0}});
    QTest::newRow("prores4444") << 5 << with({{"format", "prores4444"}, {"depth", 10}, {"width", 0}, {"height", 0}});
    QTest::newRow("dnxhr") << 6 << with({{"format", "dnxhr"}, {"depth", 10}, {"width", 0}, {"height", 0}});
    QTest::newRow("png") << 7 << with({{"format", "png"}, {"depth", 10}, {"width", 0}, {"height", 0}});
}

void ExportDialogsTest::optionsForEachFormat()
{
    QFETCH(int, format);
    QFETCH(QVariantMap, expected);
    WindowFixture f;
    QVERIFY(f.show());
    // The canvas is larger than the preset's size, so a size that is sent differs from 0 × 0.
    QVERIFY(f.open(canvas(WindowFixture::document({shape(f, "a", 0, 90)}), 3840, 2160)));
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    // A size chosen for MP4 is sent for MP4 alone.
    f.eval("exportDialog.choosePreset(4)");
    // Sets quality and loudness to known values after the preset, which may have changed both. The
    // rows expect "standard" and no loudness step.
    f.item("exportQuality")->setProperty("currentIndex", 1);
    f.item("exportLoudness")->setProperty("checked", false);
    f.item("exportFormat")->setProperty("currentIndex", format);
    const QString file = QUrl::fromLocalFile(dir.filePath("out")).toString();
    expected.insert("file", file);
    if (format == 0) {
        expected.insert("width", 1280);
        expected.insert("height", 720);
    }
    // Compares whole maps, so an option that is missing, extra or of another value fails.
    QCOMPARE(map(f.eval(QStringLiteral("exportDialog.exportOptions('%1')").arg(file))), expected);
    // Unticked, the 10-bit box sends 8.
    if (expected.value("depth").toInt() == 10) {
        f.item("exportDepth")->setProperty("checked", false);
        QCOMPARE(map(f.eval(QStringLiteral("exportDialog.exportOptions('%1')").arg(file))).value("depth").toInt(), 8);
    }
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::selectionRangeIsSentAsCustom()
{
    WindowFixture f;
    QVERIFY(f.show());
    // In frames the clips cover 10 to 30, 50 to 80 and 100 to 105. The gaps show that the range
    // spans from the first start to the last end.
    QVERIFY(f.open(WindowFixture::document({shape(f, "a", 10, 20), shape(f, "b", 50, 30), shape(f, "c", 100, 5)})));
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    f.item("exportRange")->setProperty("currentIndex", 1);
    QVariantMap options = map(f.eval("exportDialog.exportOptions('file:///tmp/x.mp4')"));
    // With nothing selected the search for the smallest start and the largest end keeps its
    // initial values. The start then lies after the end, so the range is empty.
    QCOMPARE(options.value("start").toInt(), 2147483647);
    QCOMPARE(options.value("end").toInt(), 0);

    f.project().select("a");
    // select() replaces the selection and toggleSelect() adds to it, so both clips are selected
    // afterwards.
    f.project().toggleSelect("b");
    QCOMPARE(f.project().selectedIds().size(), 2);
    options = map(f.eval("exportDialog.exportOptions('file:///tmp/x.mp4')"));
    // The selection is sent as a custom range with its frames worked out: 10 is the start of "a",
    // and 50 + 30 = 80 is the end of "b". Clip "c" is not selected and does not count.
    QCOMPARE(options.value("range").toString(), QString("custom"));
    QCOMPARE(options.value("start").toInt(), 10);
    QCOMPARE(options.value("end").toInt(), 80);

    f.item("exportRange")->setProperty("currentIndex", 2);
    f.item("exportStart")->setProperty("text", "1.5");
    f.item("exportEnd")->setProperty("text", "2.25");
    options = map(f.eval("exportDialog.exportOptions('file:///tmp/x.mp4')"));
    // Seconds become frames at 30 fps: 1.5 × 30 is 45, and 2.25 × 30 is 67.5, which is rounded up
    // to 68.
    QCOMPARE(options.value("start").toInt(), 45);
    QCOMPARE(options.value("end").toInt(), 68);
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::subtitlesAreWrittenAtOnce()
{
    WindowFixture f;
    QVERIFY(f.show());
    QJsonObject title = fixtures::textClip(f.project(), "こんにちは", 0, 60);
    title["id"] = "t";
    QVERIFY(f.open(WindowFixture::document({title})));
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    f.item("exportFormat")->setProperty("currentIndex", 3);
    f.item("exportRange")->setProperty("currentIndex", 2);
    f.item("exportStart")->setProperty("text", "0.5");
    f.item("exportEnd")->setProperty("text", "1");
    const QString file = dir.filePath("captions.srt");
    // Kept for comparison, because an MP4 export writes the motion blur settings into the
    // document. Subtitles must leave them alone.
    const QVariantMap blurBefore = f.project().motionBlur();
    f.eval(QStringLiteral("exportDialog.exportTo('%1')").arg(QUrl::fromLocalFile(file).toString()));
    // Frames 15 to 30 of the title, timed from the range's start; nothing
    // else happens.
    QFile written(file);
    // There is no waiting here: the file must be complete when exportTo() returns.
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()),
             QStringLiteral("1\n00:00:00,000 --> 00:00:00,500\nこんにちは\n\n"));
    QCOMPARE(f.project().messageText(), QStringLiteral("字幕をSRTで保存しました。"));
    QCOMPARE(f.project().motionBlur(), blurBefore);
    QVERIFY(f.project().exportQueue().isEmpty());
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::refusedMotionBlurQueuesNothing()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    QObject* dialog = show(f, "exportDialog");
    QVERIFY(dialog);
    // More samples than the settings allow: refused, nothing queued.
    QQuickItem* samples = f.item("motionBlurSamples");
    // The box holds its value to its upper limit, so the limit has to be raised first or 40 would
    // never reach the check in exportTo().
    samples->setProperty("to", 64);
    samples->setProperty("value", 40);
    QVERIFY(!f.eval(QStringLiteral("exportDialog.exportTo('%1')")
                        .arg(QUrl::fromLocalFile(dir.filePath("blur.mp4")).toString()))
                 .toBool());
    QVERIFY(f.project().exportQueue().isEmpty());

    // Within the range the settings reach the document, and the export the queue.
    f.project().exportJobs().setWorkerProgram(QStringLiteral("/nonexistent/worker"));
    // The worker does not exist, so nothing is rendered. The queue entry and the settings are made
    // all the same, and they are what the checks below look at.
    samples->setProperty("value", 12);
    f.item("motionBlurEnabled")->setProperty("checked", true);
    QVERIFY(f.eval(QStringLiteral("exportDialog.exportTo('%1')")
                       .arg(QUrl::fromLocalFile(dir.filePath("blur.mp4")).toString()))
                .toBool());
    QCOMPARE(f.project().motionBlur().value("samples").toInt(), 12);
    QCOMPARE(f.project().motionBlur().value("enabled").toBool(), true);
    // One entry, not two: the refused attempt has left nothing behind.
    QCOMPARE(f.project().exportQueue().size(), 1);
    // The file is passed in as a URL, while the queue holds the local path.
    QCOMPARE(f.project().exportQueue().at(0).toMap().value("output").toString(), dir.filePath("blur.mp4"));
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::queueCardsShowStateAndButtons_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("queued") << "queued" << false << "待機中" << "#c0c9d8" << QStringList{"×"};
    // A running job can only be stopped. It is the one state without "×", so its card cannot be
    // removed while it works.
    QTest::newRow("running") << "running" << false << "書き出し中" << "#c0c9d8" << QStringList{"中止"};
    // Only a finished job offers "表示". The "音量" button comes from the report, not from the state,
    // as the last row shows.
    QTest::newRow("done") << "done" << true << "完了" << "#8ee2cb" << QStringList{"表示", "音量", "×"};
    QTest::newRow("failed") << "failed" << false << "失敗" << "#e58f8f" << QStringList{"再試行", "別名…", "×"};
    QTest::newRow("cancelled") << "cancelled" << false << "中止" << "#c0c9d8"
                               << QStringList{"再試行", "別名…", "×"};
    // A state the window does not know is shown as it stands, in the neutral colour, and can only
    // be removed.
    QTest::newRow("unknown word") << "paused" << false << "paused" << "#c0c9d8" << QStringList{"×"};
    QTest::newRow("unknown word with a report") << "paused" << true << "paused" << "#c0c9d8"
                                                << QStringList{"音量", "×"};
}

void ExportDialogsTest::queueCardsShowStateAndButtons()
{
    QFETCH(QString, state);
    QFETCH(bool, report);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(QStringList, buttons);
    WindowFixture f;
    QVERIFY(f.show());
    // The parentheses make the script read the braces as an object and not as a block of
    // statements. An empty loudnessReport counts as no report.
    const QString job = QStringLiteral("({state: '%1', loudnessReport: %2})").arg(state, report ? "{schema: 1}" : "{}");
    QCOMPARE(f.eval(QStringLiteral("exportQueue.stateText('%1')").arg(state)).toString(), text);
    QCOMPARE(f.eval(QStringLiteral("exportQueue.stateColor('%1')").arg(state)).toString(), colour);
    QCOMPARE(f.eval(QStringLiteral("exportQueue.buttonsFor(%1)").arg(job)).toStringList(), buttons);
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::failedJobCard()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    // A worker that cannot be started is a quick way to get a failed job without an encoder.
    f.project().exportJobs().setWorkerProgram(QStringLiteral("/nonexistent/worker"));
    QVERIFY(show(f, "exportQueueDialog"));
    QVERIFY(f.item("exportQueueEmpty")->isVisible());
    QVERIFY(!f.item("exportQueueClear")->isEnabled());

    QVERIFY(f.project().queueExport({{"file", QUrl::fromLocalFile(dir.filePath("failed.mp4")).toString()}}));
    // The job is accepted, since queueExport() returns true, and has already failed when the call
    // returns, so no waiting is needed.
    QCOMPARE(f.project().exportQueue().at(0).toMap().value("state").toString(), QString("failed"));
    // The card is built by the list some time after the queue has changed, so the test waits for
    // it.
    QTRY_VERIFY(f.item("exportJob0"));
    QQuickItem* card = f.item("exportJob0");
    QCOMPARE(card->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#30394e"));
    QQuickItem* state = StudioTest::findItem(card, "exportJobState");
    QCOMPARE(state->property("text").toString(), QStringLiteral("失敗"));
    QCOMPARE(state->property("color").value<QColor>(), QColor("#e58f8f"));
    // The buttons' object names end in their visible text, so a changed caption has to be changed
    // here too.
    QVERIFY(StudioTest::findItem(card, "exportJobButton_再試行"));
    QVERIFY(StudioTest::findItem(card, "exportJobButton_別名…"));
    QVERIFY(!StudioTest::findItem(card, "exportJobButton_中止"));
    QVERIFY(!f.item("exportQueueEmpty")->isVisible());
    QVERIFY(f.item("exportQueueClear")->isEnabled());

    // "×" takes the card out of the list.
    QMetaObject::invokeMethod(StudioTest::findItem(card, "exportJobButton_×"), "clicked");
    // The list may destroy the card together with its entry, so the card pointer must not be used
    // from here on.
    QTRY_VERIFY(f.project().exportQueue().isEmpty());
    QTRY_VERIFY(f.item("exportQueueEmpty")->isVisible());
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::retryButtonsAndReport()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    f.project().exportJobs().setWorkerProgram(QStringLiteral("/nonexistent/worker"));
    QVERIFY(show(f, "exportQueueDialog"));
    QVERIFY(f.project().queueExport({{"file", QUrl::fromLocalFile(dir.filePath("retry.mp4")).toString()}}));
    QTRY_VERIFY(f.item("exportJob0"));
    QCOMPARE(f.project().exportQueue().at(0).toMap().value("state").toString(), QString("failed"));

    // "再試行" runs the job again under its name.
    f.project().exportJobs().setWorkerProgram(QStringLiteral("/usr/bin/python3"), {"-c", "import time; time.sleep(1)"});
    // Looks the card up again for each step, because the list may have rebuilt it when the job
    // changed.
    QMetaObject::invokeMethod(StudioTest::findItem(f.item("exportJob0"), "exportJobButton_再試行"), "clicked");
    // The retry starts within the click, and the same entry, still at index 0, goes from failed to
    // running.
    QCOMPARE(f.project().exportQueue().at(0).toMap().value("state").toString(), QString("running"));
    QTRY_VERIFY(StudioTest::findItem(f.item("exportJob0"), "exportJobButton_中止"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().exporting(), 10000);
    // The script ends without writing a file, so the job does not count as done and the retry
    // buttons come back.
    QTRY_VERIFY(StudioTest::findItem(f.item("exportJob0"), "exportJobButton_別名…"));

    // "別名…" asks for a new name and retries there.
    QMetaObject::invokeMethod(StudioTest::findItem(f.item("exportJob0"), "exportJobButton_別名…"), "clicked");
    // Remembers which job the file dialog was opened for, as retryAs() is given only the new name.
    // It returns to -1 once the retry has started.
    QCOMPARE(f.eval("exportQueue.retryIndex").toInt(), 0);
    QObject* destination = f.object("retryDestination");
    QCOMPARE(destination->property("title").toString(), QStringLiteral("再試行の出力先（新しい名前）"));
    const QString renamed = dir.filePath("renamed.mp4");
    // Calls the function directly in place of picking a file. The file dialog therefore stays open
    // and has to be closed by hand further down.
    QVERIFY(f.eval(QStringLiteral("exportQueue.retryAs('%1')").arg(QUrl::fromLocalFile(renamed).toString())).toBool());
    // The entry itself gets the new output; no second job is added.
    QCOMPARE(f.project().exportQueue().at(0).toMap().value("output").toString(), renamed);
    QCOMPARE(f.eval("exportQueue.retryIndex").toInt(), -1);
    QMetaObject::invokeMethod(destination, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().exporting(), 10000);

    // "音量" shows a job's report in the loudness report dialog.
    f.eval("exportQueue.openReport({schema: 'tavimor-loudness/1', integrated: -14})");
    // The dialog belongs to the queue window and shows whatever report it is handed, so a made-up
    // one is enough here.
    QObject* report = f.object("queueReportDialog");
    QVERIFY(opened(report));
    QCOMPARE(report->property("report").value<QJSValue>().toVariant().toMap().value("integrated").toInt(), -14);
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::progressWindowFollowsWorkerStarts()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a")})));
    // A worker that takes its time and writes nothing.
    f.project().exportJobs().setWorkerProgram(QStringLiteral("/usr/bin/python3"),
                                              {"-c", "import time; time.sleep(1.5)"});
    QObject* progress = f.object("exportProgressDialog");
    QVERIFY(!progress->property("visible").toBool());

    QVERIFY(f.project().queueExport({{"file", QUrl::fromLocalFile(dir.filePath("one.mp4")).toString()}}));
    // The second job waits for the first. That gives the window a number of waiting jobs to show
    // and, later, a second start to follow.
    QVERIFY(f.project().queueExport({{"file", QUrl::fromLocalFile(dir.filePath("two.mp4")).toString()}}));
    QVERIFY(f.project().exporting());
    // Nobody opens this window; the start of a worker does.
    QVERIFY(opened(progress));
    QCOMPARE(progress->property("title").toString(), QStringLiteral("動画を書き出しています"));
    QCOMPARE(f.item("exportProgressOutput")->property("text").toString(), dir.filePath("one.mp4"));
    // The script reports no progress, so the window shows the moving bar and a text in place of a
    // percentage.
    QCOMPARE(f.item("exportProgressPercent")->property("text").toString(), QStringLiteral("準備中"));
    QVERIFY(f.item("exportProgressSweep")->isVisible());
    QCOMPARE(f.item("exportProgressWaiting")->property("text").toString(), QStringLiteral("このあと 1 件を書き出します"));
    QVERIFY(f.item("exportProgressCancel")->isVisible());
    QCOMPARE(f.item("exportProgressClose")->property("text").toString(), QStringLiteral("編集を続ける"));

    // Escape does not close it; "編集を続ける" does, and the export goes on.
    f.key(Qt::Key_Escape);
    // Gives a wrongly accepted Escape time to take effect. Without the pause the window could
    // still be visible while it is closing.
    QTest::qWait(100);
    QVERIFY(progress->property("visible").toBool());
    f.click(f.item("exportProgressClose"));
    QTRY_VERIFY(!progress->property("visible").toBool());
    // Closing the window must not stop the work. The 1.5 seconds of the script have to be long
    // enough for the steps up to here.
    QVERIFY(f.project().exporting());

    // The next job's start opens it again.
    QTRY_VERIFY_WITH_TIMEOUT(f.project().exportQueue().at(1).toMap().value("state").toString() == "running", 10000);
    // The user closed the window for the first job only; a new start shows it again, now with the
    // second output.
    QVERIFY(opened(progress));
    QCOMPARE(f.item("exportProgressOutput")->property("text").toString(), dir.filePath("two.mp4"));
    // Nothing waits behind the last job, so the line is empty and does not show a count of 0.
    QCOMPARE(f.item("exportProgressWaiting")->property("text").toString(), QString());

    // After the last one it shows the result and its output stays.
    QTRY_VERIFY_WITH_TIMEOUT(!f.project().exporting(), 10000);
    // The queue ends first and the title follows, so the comparison is repeated until it fits.
    QTRY_COMPARE(progress->property("title").toString(), QStringLiteral("動画の書き出し結果"));
    QCOMPARE(f.item("exportProgressOutput")->property("text").toString(), dir.filePath("two.mp4"));
    QCOMPARE(f.item("exportProgressClose")->property("text").toString(), QStringLiteral("閉じる"));
    QVERIFY(!f.item("exportProgressCancel")->isVisible());
    f.click(f.item("exportProgressClose"));
    QTRY_VERIFY(!progress->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

void ExportDialogsTest::shortDialogPlansAndAnalyses()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(f.open(WindowFixture::document({shape(f, "a", 0, 90)})));
    QObject* dialog = show(f, "shortDialog");
    QVERIFY(dialog);
    QCOMPARE(f.item("shortFileName")->property("text").toString(), f.project().projectName() + "_short");
    // The end of the range in whole seconds: 90 frames at 30 fps are 3.
    QCOMPARE(f.item("shortTo")->property("value").toInt(), 3);
    // The document holds a shape and no video, so there are 0 clips to follow out of 0. That does
    // not stop the export.
    QCOMPARE(f.item("shortPlanText")->property("text").toString(),
             QStringLiteral("縦型 3.0秒・1080×1920\n顔を追う動画  0 / 0 本"));
    // The border tells at a glance whether the plan can be carried out: this colour when it can,
    // the other one below when it cannot.
    QCOMPARE(f.item("shortPlanBox")->property("border").value<QObject*>()->property("color").value<QColor>(),
             QColor("#3f7a6c"));
    QVERIFY(f.item("shortExport")->isEnabled());

    // No video clip selected: the analysis waits with its hint.
    QQuickItem* analyse = f.item("shortAnalyseFaces");
    // The analysis needs a selected video clip. This document has only a shape, so the button
    // stays off whatever is selected.
    QVERIFY(!analyse->isEnabled());
    QCOMPARE(analyse->property("text").toString(), QStringLiteral("選択中の動画の顔を解析"));
    QCOMPARE(f.item("shortAnalysisClip")->property("text").toString(),
             QStringLiteral("タイムラインで動画クリップを選ぶと解析できます"));
    QVERIFY(!f.item("shortAnalysisProgress")->isVisible());

    // A range from the selection with nothing selected gives the reason, and
    // neither way out.
    f.item("shortRange")->setProperty("currentIndex", 1);
    QCOMPARE(f.item("shortPlanText")->property("text").toString(),
             QStringLiteral("範囲にするクリップを選択してください"));
    QCOMPARE(f.item("shortPlanBox")->property("border").value<QObject*>()->property("color").value<QColor>(),
             QColor("#7a5a3f"));
    // Export and conversion use the same plan, so a range that cannot be worked out turns both
    // off.
    QVERIFY(!f.item("shortExport")->isEnabled());
    QVERIFY(!f.item("shortConvert")->isEnabled());

    // The plan follows the selection.
    f.project().select("a");
    // Clip "a" covers all 90 frames, so the plan for the selection reads the same as the one for
    // the whole sequence.
    QTRY_COMPARE(f.item("shortPlanText")->property("text").toString(),
                 QStringLiteral("縦型 3.0秒・1080×1920\n顔を追う動画  0 / 0 本"));

    // Converting in place closes the dialog; undo brings the landscape back.
    f.click(f.item("shortConvert"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // The conversion changes the open document itself, from 1920 to 1080 wide. One undo is enough
    // to bring it back, so the whole conversion has to stay a single step.
    QCOMPARE(f.project().canvasWidth(), 1080);
    f.project().undo();
    QCOMPARE(f.project().canvasWidth(), 1920);
    VERIFY_NO_QML_WARNINGS(f);
}

QTEST_MAIN(ExportDialogsTest)
#include "tst_exportdialogs.moc"
