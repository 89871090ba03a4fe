// The sound dialogs in the real main window: the audio delivery dialog from
// the edit menu (presets, OK, the stems button) and the loudness report dialog
// over reports that the real render worker wrote, with its save.

#include "app/windowfixture.h"
#include "export/exportfixtures.h"
#include "export/soundfixtures.h"
#include "project/dialogfolders.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Studio;
using windowtest::WindowFixture;

namespace {

// The keys match those of the project's audioDelivery(), so whole maps are compared at once:
// delivery(-23, -1, 8, 96000, 24) differs from the stored settings as soon as one value changes or
// a key is missing or added.
QVariantMap delivery(double integrated, double truePeak, double range, int sampleRate, int bits)
{
    return {{"integrated", integrated}, {"truePeak", truePeak}, {"range", range}, {"sampleRate", sampleRate},
            {"bits", bits}};
}

// An absent item gives a text such as "<no loudnessMode>" instead of a null pointer access, so the
// failing QCOMPARE shows which name was not found.
QString textOf(const WindowFixture& f, const QString& name)
{
    QQuickItem* item = f.item(name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

} // namespace

// The slots share the reports that initTestCase makes by running the render worker once per case;
// the report tests only feed them to a dialog and read its texts by object name. Each test builds
// a window of its own and ends with the check for QML warnings. Qt Test calls init before each
// test, so settings do not pass from one to the next, while the work folder does.
class TestSoundDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void deliveryPresetAndOk();
    void deliveryStemsButton();

    void reportDelivered();
    void reportPending();
    void reportUnmeasurable();
    void reportKeepsItsCopy();
    void reportSaves();

private:
    // The delivery dialog opened from the edit menu.
    QObject* openDelivery(WindowFixture& f);
    // A report dialog of the window showing report.
    QObject* openReport(WindowFixture& f, const QJsonObject& report);

    // Sounds, job folders, delivered files and the saved report all lie here until the test object
    // goes. The tests share the folder, so each needs file names of its own.
    QTemporaryDir work;
    // A QPointer turns null by itself when the dialog is deleted. openReport waits for that, and a
    // dialog that has gone with an earlier window leaves no dangling pointer behind.
    QPointer<QObject> shownReport;
    // The three reports are filled in initTestCase and only read afterwards. A test that needs a
    // variation changes a copy, as reportPending does with partial.
    QJsonObject delivered;
    QJsonObject pending;
    QJsonObject silent;
};

void TestSoundDialogs::initTestCase()
{
    fixtures::setIdentity();
    QVERIFY(work.isValid());
    using namespace soundfixtures;
    // Pink noise near -25 LUFS that swells and fades, delivered at -23 LUFS.
    const QString noise = makeSound(
        work.filePath("noise.wav"),
        QStringLiteral("anoisesrc=a=0.42:c=pink:r=48000:s=7,volume='0.55+0.45*sin(2*PI*t/4)':eval=frame"), 4);
    // Digital silence has no measurable integrated loudness: the worker reports "-inf" for it,
    // which reportUnmeasurable needs.
    const QString silence = makeSound(work.filePath("silence.wav"), QStringLiteral("anullsrc=r=48000:cl=stereo"), 2);
    QVERIFY(!noise.isEmpty() && !silence.isEmpty());

    // Reports as the worker leaves them, completed as the queue completes them.
    auto run = [&](const QString& name, const QString& file, int frames, bool succeeds) {
        // Each run has a job folder and an output named after it. The obstacle for the pending run
        // is put under the same jobs/pending path, so a change of this scheme has to be made there
        // too.
        const QString folder = work.filePath(QStringLiteral("jobs/") + name);
        const QString output = work.filePath(name + QStringLiteral(".wav"));
        const QJsonObject document = exportfixtures::renderDocumentOf(
            soundDocument({{file, kDialogue, 0, frames}}, frames, {{"integrated", -23}, {"truePeak", -1}}));
        const int code = exportfixtures::runWorker(
            folder, {{"format", "wav"}, {"project", document}, {"output", output}, {"loudnorm", true}});
        // QCOMPARE returns from its function without a value, which a lambda returning a report
        // cannot do. An unexpected code is therefore only logged, and the comparisons after the
        // three runs decide whether the set-up holds.
        if (code != (succeeds ? 0 : 1))
            qWarning() << name << "exit code" << code;
        QJsonObject report = exportfixtures::loudnessReport(folder);
        // These two fields are added here after the run. reportDelivered finds outputFile again in
        // the dialog, and reportSaves expects both fields in the saved JSON.
        report["outputFile"] = output;
        report["exportSucceeded"] = succeeds;
        return report;
    };
    delivered = run("delivered", noise, 120, true);
    silent = run("silent", silence, 60, true);
    // Something in the way of the moved-aside mix stops the second pass.
    QVERIFY(QDir().mkpath(work.filePath("jobs/pending/audio-source.wav")));
    // The directory has to be in place before this run. The false stands for both the expected
    // exit code 1 and the exportSucceeded value in the report; a report is still written, with the
    // pending scope.
    pending = run("pending", noise, 120, false);
    // These comparisons pin down what the dialog tests take for granted. If the worker ends in
    // another state, the failure shows up here, and Qt Test then skips the test functions instead
    // of letting them fail on puzzling texts.
    QCOMPARE(delivered.value("scope").toString(), QStringLiteral("encoded-delivery"));
    QCOMPARE(silent.value("normalization").toObject().value("mode").toString(), QStringLiteral("skipped"));
    QCOMPARE(pending.value("scope").toString(), QStringLiteral("pending-delivery"));
}

// Stored settings outlive a window, for instance the export folder that deliveryStemsButton
// writes. Clearing them and the recoveries before each test keeps the result independent of the
// order of the tests.
void TestSoundDialogs::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    windowtest::removeRecoveries();
}

// Returns null when the menu entry cannot be chosen, the dialog is not found or it has not opened
// within 3 s, so callers check the result before using it.
QObject* TestSoundDialogs::openDelivery(WindowFixture& f)
{
    if (!f.chooseMenu(QStringLiteral("編集"), QStringLiteral("音声の納品設定・ステム…")))
        return nullptr;
    QObject* dialog = f.object(QStringLiteral("audioDeliveryDialog"));
    // "opened" becomes true only after the opening transition has ended, whereas "visible" is true
    // from its start. Waiting for it keeps clicks from hitting a dialog that is still moving.
    if (!dialog || !QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000))
        return nullptr;
    return dialog;
}

QObject* TestSoundDialogs::openReport(WindowFixture& f, const QJsonObject& report)
{
    // One report dialog at a time, so that its parts are found by name.
    if (shownReport) {
        QMetaObject::invokeMethod(shownReport, "close");
        // deleteLater acts only once events are processed, which the wait below does. The pointer
        // turning null is the sign that the old parts are gone and a lookup by name can no longer
        // find them.
        shownReport->deleteLater();
        if (!QTest::qWaitFor([&] { return shownReport.isNull(); }, 3000))
            return nullptr;
    }
    // JSON text is also a valid JavaScript object literal, so the report is put straight into the
    // expression as the argument of showReport.
    const QString text = QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
    auto* dialog = qvariant_cast<QObject*>(f.eval(
        QStringLiteral("(function() { const dialog = Qt.createComponent('qrc:/qml/LoudnessReportDialog.qml')"
                       ".createObject(window.contentItem); dialog.showReport(%1); return dialog })()")
            .arg(text)));
    // Stored before the check for opening, so that a dialog which never finishes opening is still
    // closed and deleted by the next call.
    shownReport = dialog;
    if (!dialog || !QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 3000))
        return nullptr;
    return dialog;
}

void TestSoundDialogs::deliveryPresetAndOk()
{
    WindowFixture f;
    QVERIFY(f.show());
    // The values differ from those a new project has (-14, -1.5, 11, 48000 and 16, see
    // deliveryStemsButton), so the fields can only match if the dialog reads the stored settings.
    QVERIFY(f.project().setAudioDelivery(delivery(-20, -3, 8, 96000, 24)));
    // "typing" is false before the dialog, true while it is open and false again after OK. The
    // three checks together show that the dialog switches it both ways.
    QVERIFY(!f.window->property("typing").toBool());
    QObject* dialog = openDelivery(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("音声の納品設定"));
    QCOMPARE(dialog->property("width").toDouble(), 620.0);
    QVERIFY(f.window->property("typing").toBool());
    QCOMPARE(textOf(f, "audioDeliveryIntegrated"), QStringLiteral("-20"));
    QCOMPARE(textOf(f, "audioDeliveryTruePeak"), QStringLiteral("-3"));
    QCOMPARE(textOf(f, "audioDeliveryRange"), QStringLiteral("8"));
    QCOMPARE(f.item("audioDeliveryRate")->property("currentText").toString(), QStringLiteral("96 kHz"));
    QCOMPARE(f.item("audioDeliveryFormat")->property("currentText").toString(), QStringLiteral("24bit PCM"));
    QCOMPARE(f.item("audioDeliveryPreset")->property("currentText").toString(), QStringLiteral("選択…"));

    // The preset box by keys: each step applies its targets; the range stays.
    QQuickItem* presets = f.item("audioDeliveryPreset");
    // The key presses go to the item with the focus, so the box needs it first. From "選択…" the
    // first Down gives -14 and -1.5, the second -23 and -1.
    presets->forceActiveFocus();
    f.key(Qt::Key_Down);
    QCOMPARE(textOf(f, "audioDeliveryIntegrated"), QStringLiteral("-14"));
    QCOMPARE(textOf(f, "audioDeliveryTruePeak"), QStringLiteral("-1.5"));
    f.key(Qt::Key_Down);
    QCOMPARE(presets->property("currentText").toString(), QStringLiteral("-23 LUFS / -1 dBTP"));
    QCOMPARE(textOf(f, "audioDeliveryIntegrated"), QStringLiteral("-23"));
    QCOMPARE(textOf(f, "audioDeliveryTruePeak"), QStringLiteral("-1"));
    QCOMPARE(textOf(f, "audioDeliveryRange"), QStringLiteral("8"));

    // Counted just before OK, so the later +1 shows that the dialog stores its changes as a single
    // undo step, although both integrated and true peak differ from the project's values.
    const qsizetype undo = f.session().undoStack().size();
    QVERIFY(f.clickDialogButton(dialog, "Dialog.Ok"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.project().audioDelivery(), delivery(-23, -1, 8, 96000, 24));
    QCOMPARE(f.session().undoStack().size(), undo + 1);
    QVERIFY(!f.window->property("typing").toBool());

    // Cancel stores nothing.
    dialog = openDelivery(f);
    QVERIFY(dialog);
    // -30 occurs nowhere else in this test. If Cancel stored the fields, the comparison after it
    // would find -30 instead of -23.
    f.item("audioDeliveryIntegrated")->setProperty("text", "-30");
    QVERIFY(f.clickDialogButton(dialog, "Dialog.Cancel"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(f.project().audioDelivery(), delivery(-23, -1, 8, 96000, 24));
    VERIFY_NO_QML_WARNINGS(f);
}

void TestSoundDialogs::deliveryStemsButton()
{
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = openDelivery(f);
    QVERIFY(dialog);
    QObject* folderDialog = f.object("stemFolderDialog");
    QVERIFY(folderDialog);

    // A value out of range reaches the project, which refuses it: no folder dialog.
    f.item("audioDeliveryIntegrated")->setProperty("text", "-4");
    f.click(f.item("audioDeliveryStems"));
    QCOMPARE(f.project().messageText(), QStringLiteral("音声の納品設定が範囲外です。"));
    // That something does not happen cannot be polled for. The pause gives a folder dialog that
    // opens with a delay the time to appear before it is checked.
    QTest::qWait(200);
    QVERIFY(!folderDialog->property("visible").toBool());
    // The whole map still has the values of a new project, so the refusal of -4 has left the other
    // settings alone as well.
    QCOMPARE(f.project().audioDelivery(), delivery(-14, -1.5, 11, 48000, 16));

    // Accepted settings open the folder dialog; its folder goes to queueStems,
    // which refuses it here because one of its stems is taken (so that no
    // export starts in this window).
    const QString stems = work.filePath("stems");
    QVERIFY(QDir().mkpath(stems));
    QVERIFY(fixtures::writeAll(stems + "/music.wav", "taken"));
    // The folder last used for export destinations is where the dialog opens.
    QSettings().setValue(dialogFolderKey("export"), stems);
    f.item("audioDeliveryIntegrated")->setProperty("text", "-24");
    f.click(f.item("audioDeliveryStems"));
    QTRY_VERIFY(folderDialog->property("visible").toBool());
    QCOMPARE(folderDialog->property("title").toString(), QStringLiteral("ステムの保存先"));
    // The stems button itself stores the settings: -24 is in the project although OK was never
    // clicked.
    QCOMPARE(f.project().audioDelivery().value("integrated").toDouble(), -24.0);
    QCOMPARE(folderDialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(stems));
    // The choice as the dialog reports it (its own list is the platform's).
    QVERIFY(folderDialog->setProperty("folder", QUrl::fromLocalFile(stems)));
    QCOMPARE(folderDialog->property("folder").toUrl(), QUrl::fromLocalFile(stems));
    // This emits the dialog's signal by name, so its handler runs as after a real choice. Emitting
    // the signal does not close the dialog, hence the separate close. The folder must be set
    // before, since the handler works with it.
    QVERIFY(QMetaObject::invokeMethod(folderDialog, "accepted"));
    QMetaObject::invokeMethod(folderDialog, "close");
    QTRY_COMPARE(f.project().messageText(), QStringLiteral("同名のWAVがあるため、ステムを追加していません。"));
    QVERIFY(f.project().exportQueue().isEmpty());
    VERIFY_NO_QML_WARNINGS(f);
}

void TestSoundDialogs::reportDelivered()
{
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = openReport(f, delivered);
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("ラウドネス測定レポート"));
    // Only upper limits are checked, as the dialog may be smaller in a small window.
    QVERIFY(dialog->property("width").toDouble() <= 720);
    QVERIFY(dialog->property("height").toDouble() <= 620);
    QCOMPARE(textOf(f, "loudnessOutputFile"), work.filePath("delivered.wav"));
    QCOMPARE(textOf(f, "loudnessScope"),
             QStringLiteral("最終ファイルをデコードして再測定した値です。AAC圧縮後の変化も含みます。"));
    QCOMPARE(textOf(f, "loudnessAssessment"),
             QStringLiteral("設定した目標の許容差内です（規格適合の認証ではありません）"));
    QCOMPARE(f.item("loudnessAssessment")->property("color").value<QColor>(), QColor("#58bda0"));
    QCOMPARE(textOf(f, "loudnessHeading0"), QStringLiteral("指標"));
    QCOMPARE(textOf(f, "loudnessHeading3"), QStringLiteral("最終ファイル"));
    QCOMPARE(textOf(f, "loudness_integrated_label"), QStringLiteral("Integrated / LUFS"));
    // -23 and -1 come from the document made in initTestCase. It names no range, so the 11.00
    // below is filled in on the way to the report.
    QCOMPARE(textOf(f, "loudness_integrated_target"), QStringLiteral("-23.00"));
    QCOMPARE(textOf(f, "loudness_truePeak_target"), QStringLiteral("-1.00"));
    QCOMPARE(textOf(f, "loudness_range_target"), QStringLiteral("11.00"));
    // The measured numbers with two decimals, as the worker wrote them.
    const double input = delivered.value("input").toObject().value("input_i").toString().toDouble();
    const double output = delivered.value("output").toObject().value("input_i").toString().toDouble();
    QCOMPARE(textOf(f, "loudness_integrated_input"), QString::number(input, 'f', 2));
    QCOMPARE(textOf(f, "loudness_integrated_output"), QString::number(output, 'f', 2));
    // The delivered file has to lie within 0.5 of the target: -23.4 is 0.4 away and passes, -22.4
    // is 0.6 away and fails.
    QVERIFY(std::abs(output + 23) <= 0.5);
    QCOMPARE(textOf(f, "loudnessMode"), QStringLiteral("補正方式: 線形（実測2パス）"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TestSoundDialogs::reportPending()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(openReport(f, pending));
    QCOMPARE(textOf(f, "loudnessScope"),
             QStringLiteral("書き出し途中のレポートです。最終ファイルの測定は完了していません。"));
    QCOMPARE(textOf(f, "loudnessAssessment"), QStringLiteral("最終測定は未完了です\n書き出しは完了していません。"));
    QCOMPARE(f.item("loudnessAssessment")->property("color").value<QColor>(), QColor("#dc9b51"));
    QCOMPARE(textOf(f, "loudness_integrated_output"), QStringLiteral("—"));
    QCOMPARE(textOf(f, "loudness_range_output"), QStringLiteral("—"));
    // The input was measured before the second pass stopped, so it has a number while the outputs
    // show a dash. Its value is not fixed here; the decimal point tells it from the dash and from
    // "測定不可".
    QVERIFY(textOf(f, "loudness_integrated_input").contains('.'));
    QCOMPARE(textOf(f, "loudnessMode"), QStringLiteral("補正方式: 処理中"));

    // A target the report lacks, and a null one.
    QJsonObject partial = pending;
    // Three kinds of absent target in one report: integrated is null, truePeak an empty text and
    // range not there at all. Each has to show a dash, not 0.00.
    partial["target"] = QJsonObject{{"integrated", QJsonValue::Null}, {"truePeak", ""}};
    partial["normalization"] = QJsonObject{{"mode", "dynamic"}, {"reason", "線形補正では目標に届きません"}};
    QVERIFY(openReport(f, partial));
    QCOMPARE(textOf(f, "loudness_integrated_target"), QStringLiteral("—"));
    QCOMPARE(textOf(f, "loudness_truePeak_target"), QStringLiteral("—"));
    QCOMPARE(textOf(f, "loudness_range_target"), QStringLiteral("—"));
    QCOMPARE(textOf(f, "loudnessMode"), QStringLiteral("補正方式: 動的補正\n線形補正では目標に届きません"));
    // A mode the dialog does not know gets the text for "not obtained", and without a reason there
    // is no second line.
    partial["normalization"] = QJsonObject{{"mode", "other"}};
    QVERIFY(openReport(f, partial));
    QCOMPARE(textOf(f, "loudnessMode"), QStringLiteral("補正方式: 未取得"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TestSoundDialogs::reportUnmeasurable()
{
    WindowFixture f;
    QVERIFY(f.show());
    QVERIFY(openReport(f, silent));
    // Checks the premise first: the texts below mean something only if the worker really reported
    // "-inf" for the silent input.
    QCOMPARE(silent.value("input").toObject().value("input_i").toString(), QStringLiteral("-inf"));
    QCOMPARE(textOf(f, "loudness_integrated_input"), QStringLiteral("測定不可"));
    QCOMPARE(textOf(f, "loudness_integrated_output"), QStringLiteral("測定不可"));
    QCOMPARE(textOf(f, "loudnessAssessment"),
             QStringLiteral("無音・短い音声・測定ゲート未満のため、Integrated LUFSを評価できません"));
    QCOMPARE(f.item("loudnessAssessment")->property("color").value<QColor>(), QColor("#dc9b51"));
    QCOMPARE(textOf(f, "loudnessMode"),
             QStringLiteral("補正方式: 補正を省略\n無音・短い音声・測定ゲート未満のため補正を省略しました"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TestSoundDialogs::reportKeepsItsCopy()
{
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = openReport(f, delivered);
    QVERIFY(dialog);
    // The caller's object changes after the opening: the dialog keeps its own.
    f.eval(QStringLiteral("(function(d) { const r = { schema: 'tavimor-loudness/1', target: { integrated: -23 } };"
                          " d.showReport(r); r.target.integrated = -5 })(this)"),
           dialog);
    QTRY_COMPARE(textOf(f, "loudness_integrated_target"), QStringLiteral("-23.00"));
    // The first comparison could succeed before a late update arrives. After another 50 ms, a
    // dialog still tied to the caller's object would show -5.00.
    QTest::qWait(50);
    QCOMPARE(textOf(f, "loudness_integrated_target"), QStringLiteral("-23.00"));
    // This small report has no outputFile, so a general name stands in its place.
    QCOMPARE(textOf(f, "loudnessOutputFile"), QStringLiteral("書き出し音声"));
    VERIFY_NO_QML_WARNINGS(f);
}

void TestSoundDialogs::reportSaves()
{
    WindowFixture f;
    QVERIFY(f.show());
    QObject* dialog = openReport(f, delivered);
    QVERIFY(dialog);
    QObject* saveDialog = f.object("loudnessReportSaveDialog");
    QVERIFY(saveDialog);
    f.click(f.item("saveLoudnessReport"));
    QTRY_VERIFY(saveDialog->property("visible").toBool());
    QCOMPARE(saveDialog->property("title").toString(), QStringLiteral("測定レポートを保存（新しい名前）"));
    QCOMPARE(saveDialog->property("nameFilters").toStringList(), QStringList{"JSON (*.json)"});
    // Given without a suffix on purpose: the file is expected under "saved-report.json", so the
    // save has to add the ending.
    const QString file = work.filePath("saved-report");
    // The choice as the dialog reports it (its own list is the platform's).
    QVERIFY(saveDialog->setProperty("file", QUrl::fromLocalFile(file)));
    QCOMPARE(saveDialog->property("file").toUrl(), QUrl::fromLocalFile(file));
    QVERIFY(QMetaObject::invokeMethod(saveDialog, "accepted"));
    QMetaObject::invokeMethod(saveDialog, "close");
    QTRY_VERIFY(QFileInfo::exists(file + ".json"));
    QCOMPARE(f.project().messageText(), QStringLiteral("ラウドネス測定レポートを保存しました"));
    // Objects are compared by content, so indentation and key order in the file do not matter, but
    // each field of the report has to survive the save.
    QCOMPARE(QJsonDocument::fromJson(fixtures::readAll(file + ".json")).object(), delivered);

    f.click(f.item("closeLoudnessReport"));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    VERIFY_NO_QML_WARNINGS(f);
}

// The class with Q_OBJECT is defined in this source file, so the moc output is included below,
// after the definition it needs.
QTEST_MAIN(TestSoundDialogs)
#include "tst_sounddialogs.moc"
