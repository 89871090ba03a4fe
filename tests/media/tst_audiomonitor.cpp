// The audio monitor: stored preferences, the device list and status, the test
// tone (really played on the PulseAudio null sink), the diagnostics texts, the
// texts without any sound server (in a child process started without one), and
// AudioSettings.qml on the real QML engine.

#include "media/audiomonitor.h"
#include "media/playback.h"

#include "common/sessionfixture.h"
#include "media/audiofixtures.h"
#include "project/projectfixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include "common/renderharness.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace Studio;
using StudioTest::findItem;

namespace {

// The fraction runs along the item's width, at half its height, so 0.25 on a slider aims a quarter
// of the way along. A failed QVERIFY returns from this helper alone; the calling test goes on to
// its next line.
void click(QQuickItem* item, double fraction = 0.5)
{
    // The item has to be in a window already, since the click is sent to that window in scene
    // coordinates.
    QVERIFY(item);
    const QPointF at = item->mapToScene(QPointF(item->width() * fraction, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, at.toPoint());
}

// Frame i of channel c of a test tone, as a value in -1..1.
double toneValue(const QByteArray& bytes, QAudioFormat::SampleFormat format, int channels, int i, int c)
{
    // Counts samples, not bytes: frame 3 of channel 1 in stereo is sample 7, which starts at byte
    // 7 for 8 bits, 14 for 16 bits and 28 for 32 bits.
    const qsizetype at = qsizetype(i) * channels + c;
    switch (format) {
    // Unsigned 8-bit audio rests at 128, so 128 reads as 0, 255 as 1 and 1 as -1.
    case QAudioFormat::UInt8: return (quint8(bytes.at(at)) - 128) / 127.0;
    case QAudioFormat::Int16: {
        // Copied out byte by byte because a QByteArray's data is plain char; casting the pointer
        // would break the aliasing and alignment rules.
        qint16 v;
        std::memcpy(&v, bytes.constData() + at * 2, 2);
        return v / 32767.0;
    }
    case QAudioFormat::Int32: {
        qint32 v;
        std::memcpy(&v, bytes.constData() + at * 4, 4);
        return v / 2147483647.0;
    }
    // Taken as 32-bit float, so callers must pass one of the four formats listed in
    // toneSamples_data.
    default: {
        float v;
        std::memcpy(&v, bytes.constData() + at * 4, 4);
        return v;
    }
    }
}

// The id in the form the monitor's deviceId uses, base64 text of the raw bytes. With no output,
// value(0) gives a null device instead of reading past the list, and the result is empty.
QString firstOutputId()
{
    return QString::fromLatin1(QMediaDevices::audioOutputs().value(0).id().toBase64());
}

// Run in a child started without a sound server: every text for "no output".
int noDeviceChild()
{
    // No test object runs in the child, so a check reports by its own exit code, which
    // noSoundServer prints. Code 2 means the child still sees an output, and the checks below
    // would then prove nothing.
    if (!QMediaDevices::audioOutputs().isEmpty())
        return 2;
    AudioMonitor monitor;
    const QString none = QStringLiteral("音声の出力先が見つかりません。スピーカーやヘッドホンを接続してください。");
    if (monitor.available() || monitor.status() != none || !monitor.outputDevice().isNull())
        return 3;
    // Asking for the tone without an output must leave a message and must not switch testing on.
    monitor.testSound();
    if (monitor.error() != QStringLiteral("出力先がありません。機器を接続して再読み込みしてください。") || monitor.testing())
        return 4;
    // The leading and trailing newlines pin whole lines, so a longer line that merely contains
    // this text does not pass.
    if (!monitor.diagnostics().contains("\nOutput: none\n")
        || !monitor.diagnostics().contains("\nPreferred format: 0 Hz / 0 channels / sample format 0\n"))
        return 5;
    // The one entry left is the system default, which the list holds in addition to the real
    // outputs; see devicesAndStatus.
    if (monitor.devices().size() != 1)
        return 6;

    // Playback starts anyway, silently, and makes no player.
    auto project = fixtures::newProject();
    // Ten seconds at the 30 frames a second that a new project uses, so playback does not run out
    // during the checks.
    if (!fixtures::addClips(*project, {fixtures::textClip(*project, "t", 0, 300)}))
        return 7;
    project->togglePlayback();
    if (!project->isPlaying() || project->messageText() != none)
        return 8;
    // A mix path is handed over by hand and then synchronised, so the empty player list is checked
    // after the transport had something to play, not merely before a mix arrived.
    project->transport().mixReady(QStringLiteral("/nonexistent/mix.wav"));
    project->transport().syncPreviewAudio();
    if (!project->transport().previewPlayers().isEmpty())
        return 9;
    project->stop();
    return 0;
}

} // namespace

// The tests share just the temporary folder and the recorder; each makes its own monitor or
// project, and the settings files in the folder have different names, so one test's preferences do
// not reach another. Checks that need a real output are guarded by haveOutput() or skipped.
class TestAudioMonitor : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Started once in initTestCase, and there only when an output exists; toneReallyPlays, which
    // listens through it, skips itself in the other case.
    AudioFixtures::Recorder recorder;

private Q_SLOTS:
    void initTestCase()
    {
        fixtures::setIdentity();
        QVERIFY(dir.isValid());
        if (AudioFixtures::haveOutput())
            QVERIFY(recorder.start());
    }

    // Each row gives the raw stored values and what the monitor must hold after loading them. Keys
    // left out fall back to ffmpeg, full volume and not muted.
    void storedPreferences_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("muted");
        QTest::newRow("nothing stored") << QVariantMap{} << "ffmpeg" << 1.0 << false;
        // Out of range is clamped to the nearer end of 0..1: 1.7 becomes 1 and, in the next row,
        // -0.2 becomes 0.
        QTest::newRow("volume 1.7") << QVariantMap{{"audio/volume", 1.7}} << "ffmpeg" << 1.0 << false;
        QTest::newRow("volume -0.2") << QVariantMap{{"audio/volume", -0.2}} << "ffmpeg" << 0.0 << false;
        // Text that is no number converts to 0 in QVariant, so this row ends silent, unlike a
        // missing key, which gives 1.
        QTest::newRow("volume not a number") << QVariantMap{{"audio/volume", "loud"}} << "ffmpeg" << 0.0 << false;
        // NaN compares false with everything, so clamping alone can't be relied on to bring it
        // into range; it has to end at the default of 1.
        QTest::newRow("volume nan") << QVariantMap{{"audio/volume", std::nan("")}} << "ffmpeg" << 1.0 << false;
        // Back end names are matched with their case, so this one counts as unknown and falls back
        // to ffmpeg.
        QTest::newRow("capital Windows") << QVariantMap{{"audio/backend", "Windows"}} << "ffmpeg" << 1.0 << false;
        QTest::newRow("windows") << QVariantMap{{"audio/backend", "windows"}, {"audio/muted", true}} << "windows"
                                 << 1.0 << true;
    }
    void storedPreferences()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, backend);
        QFETCH(double, volume);
        QFETCH(bool, muted);
        // The row's name is part of the file name, so no key left by an earlier row is read in a
        // later one. The INI format with an explicit path keeps the user's own settings out of it.
        QSettings settings(dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag())), QSettings::IniFormat);
        for (auto it = stored.begin(); it != stored.end(); ++it)
            settings.setValue(it.key(), it.value());

        AudioMonitor monitor;
        QStringList order;
        // The four signals have the same signature, so one loop over member pointers can connect
        // them all and record their order by name.
        for (const auto& [signal, name] : std::initializer_list<std::pair<void (AudioMonitor::*)(), const char*>>{
                 {&AudioMonitor::devicesChanged, "devices"}, {&AudioMonitor::routeChanged, "route"},
                 {&AudioMonitor::statusChanged, "status"}, {&AudioMonitor::preferencesChanged, "preferences"}}) {
            connect(&monitor, signal, this, [&order, name] { order.append(name); });
        }
        monitor.loadSettings(settings);
        // Loading emits each signal exactly once, preferences last, even in the row where nothing
        // was stored.
        QCOMPARE(order, QStringList({"devices", "route", "status", "preferences"}));
        QCOMPARE(monitor.backend(), backend);
        QCOMPARE(monitor.volume(), volume);
        QCOMPARE(monitor.muted(), muted);
        QCOMPARE(monitor.deviceId(), QString());
        // Only one back end plays here: choosing the other needs no restart.
        QVERIFY(!monitor.restartRequired());
        // The stored choice and the playing back end are separate: in the "windows" row backend()
        // says windows while this stays ffmpeg.
        QCOMPARE(monitor.activeBackend(), QString("ffmpeg"));

        // Saved to a second file, so the values read back must come from the monitor. For the 1.7
        // row the new file holds 1.0, not the raw number.
        QSettings saved(dir.filePath(QStringLiteral("saved-%1.ini").arg(QTest::currentDataTag())), QSettings::IniFormat);
        monitor.saveSettings(saved);
        QCOMPARE(saved.value("audio/backend").toString(), backend);
        QCOMPARE(saved.value("audio/volume").toDouble(), volume);
        QCOMPARE(saved.value("audio/muted").toBool(), muted);
        QCOMPARE(saved.value("audio/deviceId").toString(), QString());
        // When no name was stored, loading supplies this stock one and saving writes it out.
        // Choosing the system default by hand stores an empty name instead, as devicesAndStatus
        // checks.
        QCOMPARE(saved.value("audio/deviceName").toString(), QString("保存した出力先"));
    }

    // The setters follow the same rules as loading, and a call that changes nothing must emit
    // nothing.
    void writers()
    {
        AudioMonitor monitor;
        QSignalSpy preferences(&monitor, &AudioMonitor::preferencesChanged);
        monitor.setVolume(0.5);
        monitor.setVolume(0.5);
        monitor.setVolume(std::nan(""));
        monitor.setVolume(3);
        QCOMPARE(monitor.volume(), 1.0);
        monitor.setMuted(true);
        monitor.setMuted(true);
        monitor.setBackend("windows");
        monitor.setBackend("Windows");
        QCOMPARE(monitor.backend(), QString("ffmpeg"));
        // One for 0.5, one for NaN and 3 together, which end at 1.0, one for muting, and two for
        // the back end going to windows and back to ffmpeg. The repeated 0.5 and the repeated mute
        // add none.
        QCOMPARE(preferences.size(), 5);
        QVERIFY(!monitor.restartRequired());
    }

    // Width is bytes per sample. The tolerance is one step of the integer scale for 8 and 16 bits;
    // for 32 bits and float it is a little more than their rounding error.
    void toneSamples_data()
    {
        QTest::addColumn<QAudioFormat::SampleFormat>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("unsigned 8-bit") << QAudioFormat::UInt8 << 1 << 1.0 / 127;
        QTest::newRow("signed 16-bit") << QAudioFormat::Int16 << 2 << 1.0 / 32767;
        QTest::newRow("signed 32-bit") << QAudioFormat::Int32 << 4 << 1e-9;
        QTest::newRow("float") << QAudioFormat::Float << 4 << 1e-7;
    }
    void toneSamples()
    {
        QFETCH(QAudioFormat::SampleFormat, format);
        QFETCH(int, width);
        QFETCH(double, tolerance);
        const int rate = 48000;
        const int channels = 2;
        const QByteArray bytes = testToneSamples(rate, channels, format);
        // One second of sound: 48000 frames of 2 channels make 96000 bytes at 8 bits and 384000
        // bytes as float.
        QCOMPARE(bytes.size(), qsizetype(rate) * channels * width);
        QCOMPARE(toneValue(bytes, format, channels, 0, 0), 0.0); // for 8 bits, the byte 128
        // Frames in the fade at either end, about 25 ms at this rate. Frame 600 is scaled by
        // 600/1201, or about 0.4996.
        const int fade = 1201;
        double peak = 0;
        for (int i = 0; i < rate; ++i) {
            const double v = toneValue(bytes, format, channels, i, 0);
            // The tone is the same in both channels, so the checks that follow need to look at
            // channel 0 only.
            QCOMPARE(toneValue(bytes, format, channels, i, 1), v);
            peak = std::max(peak, std::abs(v));
            if (i == 600 || i == fade || i == rate - 1 - 600 || i == 24000) {
                // The smallest of the three gives the rise, the level middle and the fall; the
                // last frame gets exactly 0.
                const double envelope = std::min({1.0, double(i) / fade, double(rate - 1 - i) / fade});
                // At frame 1201 the sine has run 11.009 cycles and stands at 0.0576; the envelope
                // is 1, so the expected value is about 0.0104.
                const double expected = std::sin(2 * M_PI * 440 * i / rate) * envelope * 0.18;
                QVERIFY2(std::abs(v - expected) <= tolerance, qPrintable(QString("%1: %2 %3").arg(i).arg(v).arg(expected)));
            }
        }
        // The extra 0.001 covers a crest that falls between two samples. In 8 bits 0.18 is 22.86
        // steps, so a peak of 22 or 23 steps, 0.173 or 0.181, passes.
        QVERIFY2(std::abs(peak - 0.18) < 0.001 + tolerance, qPrintable(QString::number(peak)));
        // The tone must end at rest, since a jump to silence would be heard as a click.
        QVERIFY(std::abs(toneValue(bytes, format, channels, rate - 1, 0)) <= tolerance);

        // A zero rate, zero channels or an unknown format must give an empty array.
        QVERIFY(testToneSamples(0, 2, format).isEmpty());
        QVERIFY(testToneSamples(rate, 0, format).isEmpty());
        QVERIFY(testToneSamples(rate, 2, QAudioFormat::Unknown).isEmpty());
    }

    void devicesAndStatus()
    {
        if (!AudioFixtures::haveOutput())
            QSKIP("no sound server");
        AudioMonitor monitor;
        const QAudioDevice output = QMediaDevices::audioOutputs().first();
        QVERIFY(monitor.available());
        // Without a preference the status names the default output, so this test counts on the
        // first listed output being the default one.
        QCOMPARE(monitor.status(), QString("現在の出力先：") + output.description());
        const QVariantList devices = monitor.devices();
        // The system default has an entry of its own with an empty id, so real outputs start at
        // index 1. settingsDialog relies on the same offset when it picks entry 1.
        QCOMPARE(devices.size(), QMediaDevices::audioOutputs().size() + 1);
        QCOMPARE(devices.first().toMap(), (QVariantMap{{"id", ""}, {"name", "Windowsの既定の出力先"}}));
        QCOMPARE(devices.at(1).toMap().value("id").toString(), firstOutputId());
        QCOMPARE(devices.at(1).toMap().value("name").toString(), output.description());

        // An id no output has: nothing changes, nothing is told.
        QSignalSpy preferences(&monitor, &AudioMonitor::preferencesChanged);
        QSignalSpy route(&monitor, &AudioMonitor::routeChanged);
        monitor.setDeviceId("bm8gc3VjaCBkZXZpY2U=");
        QCOMPARE(monitor.deviceId(), QString());
        QCOMPARE(preferences.size(), 0);
        QCOMPARE(route.size(), 0);

        // An id that does exist changes the preference and the route, one signal each; the spies
        // were still at 0 after the refused id.
        monitor.setDeviceId(firstOutputId());
        QCOMPARE(monitor.deviceId(), firstOutputId());
        QCOMPARE(preferences.size(), 1);
        QCOMPARE(route.size(), 1);
        QCOMPARE(monitor.outputDevice(), output);
        QVERIFY(monitor.diagnostics().contains("\nDevice preference: selected device\n"));
        QSettings saved(dir.filePath("device.ini"), QSettings::IniFormat);
        monitor.saveSettings(saved);
        QCOMPARE(saved.value("audio/deviceName").toString(), output.description());
        // The empty id is a valid choice, the system default, so it counts as a change where the
        // unknown id did not.
        monitor.setDeviceId("");
        QCOMPARE(preferences.size(), 2);
        // Written to the same file on purpose: the earlier device name has to be overwritten, not
        // left behind beside an empty id.
        monitor.saveSettings(saved);
        QCOMPARE(saved.value("audio/deviceName").toString(), QString());
    }

    // Loading differs from setDeviceId: an id that no output has is refused by the setter but kept
    // when it comes from stored settings, so that the device is used again once it returns.
    void missingPreferredDevice()
    {
        if (!AudioFixtures::haveOutput())
            QSKIP("no sound server");
        QSettings settings(dir.filePath("missing.ini"), QSettings::IniFormat);
        settings.setValue("audio/deviceId", "bWlzc2luZw==");
        settings.setValue("audio/deviceName", "USBスピーカー");
        AudioMonitor monitor;
        monitor.loadSettings(settings);
        const QAudioDevice fallback = QMediaDevices::defaultAudioOutput();
        QCOMPARE(monitor.outputDevice(), fallback);
        // The absent device is added at the end of the list under its stored name with a "not
        // connected" suffix, so the choice can still be shown.
        QCOMPARE(monitor.devices().last().toMap(),
                 (QVariantMap{{"id", "bWlzc2luZw=="}, {"name", "USBスピーカー（未接続）"}}));
        QCOMPARE(monitor.status(), QString("選択した機器が未接続のため、既定の出力先を使用中：") + fallback.description()
                                       + "。再接続すると元の機器に戻ります。");
        QVERIFY(monitor.diagnostics().contains("\nDevice preference: unavailable; using default\n"));
        // The preference is kept while the default plays.
        QCOMPARE(monitor.deviceId(), QString("bWlzc2luZw=="));
    }

    void diagnosticsBlock()
    {
        AudioMonitor monitor;
        // Picked to show the rounding: 0.255 is 25.5 percent and is reported as 26.
        monitor.setVolume(0.255);
        monitor.setMuted(true);
        const QString text = monitor.diagnostics();
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(0), QString("Studio audio diagnostics"));
        QCOMPARE(lines.at(1), QString("Studio: %1 / Qt: %2").arg(QCoreApplication::applicationVersion(), QT_VERSION_STR));
        QVERIFY(lines.at(2).startsWith("OS: ") && lines.at(2).endsWith(")"));
        QCOMPARE(lines.at(3), QString("Playback: ffmpeg / next start: ffmpeg"));
        QCOMPARE(lines.at(5), QString("Device preference: system default"));
        QCOMPARE(lines.at(7), QString("Preview volume: 26% / muted: 1"));
        QCOMPARE(lines.at(8), QString());
        if (AudioFixtures::haveOutput()) {
            const QAudioDevice device = QMediaDevices::defaultAudioOutput();
            const QAudioFormat format = device.preferredFormat();
            QCOMPARE(lines.at(4), "Output: " + device.description());
            QCOMPARE(lines.at(6), QString("Preferred format: %1 Hz / %2 channels / sample format %3")
                                      .arg(format.sampleRate())
                                      .arg(format.channelCount())
                                      .arg(int(format.sampleFormat())));
        }
    }

    void fullReportCountsTheClipsUnderThePlayhead()
    {
        auto project = fixtures::newProject();
        EditSession& session = project->editSession();
        fixtures::setDocumentKey(session, "assets", QJsonArray{QJsonObject{{"id", "a"}, {"type", "audio"}, {"path", "/x.wav"}}});
        // A copy of the session's composition; the edits below take effect only through
        // storeComposition.
        QJsonObject composition = session.composition();
        QJsonArray tracks = composition.value("tracks").toArray();
        // The clips refer to this track as number 4, which needs a new project to come with
        // exactly four tracks, 0 to 3.
        tracks.append(QJsonObject{{"name", "muted"}, {"type", "audio"}, {"muted", true}});
        composition["tracks"] = tracks;
        // A clip of 30 frames whose id is built from type, start and track, so two clips alike in
        // all three would share an id. Entries in extra are added last and replace the defaults.
        const auto clip = [](const QString& type, int track, int start, const QJsonObject& extra) {
            QJsonObject c{{"id", type + QString::number(start) + QString::number(track)}, {"type", type},
                          {"assetId", "a"}, {"track", track}, {"start", start}, {"duration", 30}};
            for (auto it = extra.begin(); it != extra.end(); ++it)
                c[it.key()] = it.value();
            return c;
        };
        // Keyframes count from the clip's start. The clip starting at 1 is at its frame 9 under
        // the playhead, past the key at 5, so its volume is 0. The one starting at 2 is at frame
        // 8, and its offset of -8 moves the lookup back to 0, where the volume is still 1.
        const QJsonObject fadingOut{{"volume", QJsonArray{QJsonObject{{"frame", 0}, {"value", 1}},
                                                          QJsonObject{{"frame", 5}, {"value", 0}}}}};
        composition["clips"] = QJsonArray{
            clip("audio", 3, 0, {}),                                                      // sounds
            clip("video", 0, 0, {{"muted", true}}),                                       // muted clip
            clip("audio", 4, 0, {}),                                                      // muted track
            clip("audio", 3, 5, {{"params", QJsonObject{{"volume", 0}}}}),                // volume 0
            clip("audio", 3, 1, {{"keyframes", fadingOut}}),                              // keyed down to 0
            clip("audio", 3, 2, {{"keyframes", fadingOut}, {"animationOffset", -8}}),     // still sounding
            clip("video", 1, 0, {{"audioSeparated", true}}),                              // its sound is elsewhere
            clip("audio", 3, 11, {}),                                                     // not yet
            clip("audio", 3, -20, {}),                                                    // over
            clip("text", 2, 0, {}),
        };
        fixtures::storeComposition(session, composition);
        // A clip covers its start but not its end: at frame 10 the clip starting at 11 has not
        // begun, and the one from -20 with 30 frames ended exactly at 10.
        project->setFrame(10);
        const QString report = project->audioDiagnostics();
        QVERIFY(report.startsWith(project->audioMonitorObject()->diagnostics()));
        // Each clip under the playhead falls in one group: 2 sounding, 4 silenced by clip, track,
        // fixed volume or keyframes, and 1 separated. The text clip is in none of them.
        QVERIFY2(report.endsWith("Timeline: stopped / frame 10 / fps 30\n"
                                 "Active media clips: 2 / muted or zero volume: 4 / separated video: 1\nPlayers: 0\n"),
                 qPrintable(report));

        // The rate is kept as a fraction, and the report prints the quotient 30000/1001 in full
        // instead of a rounded 29.97.
        fixtures::setDocumentKey(session, "fpsNumerator", 30000);
        fixtures::setDocumentKey(session, "fpsDenominator", 1001);
        QVERIFY(project->audioDiagnostics().contains("Timeline: stopped / frame 10 / fps 29.97002997002997\n"));

        project->copyAudioDiagnostics();
        QCOMPARE(project->messageText(), QString("音声の診断情報をコピーしました。"));
        QCOMPARE(QGuiApplication::clipboard()->text(), project->audioDiagnostics());
    }

    void toneNeedsSound()
    {
        AudioMonitor monitor;
        QSignalSpy status(&monitor, &AudioMonitor::statusChanged);
        monitor.setMuted(true);
        monitor.testSound();
        const QString unmute = "プレビューのミュートを解除し、音量を上げてから確認音を鳴らしてください。";
        // Without an output the refusal has a different text, the one noDeviceChild checks, so the
        // message is compared only with an output; that no tone starts holds either way.
        if (AudioFixtures::haveOutput())
            QCOMPARE(monitor.error(), unmute);
        QVERIFY(!monitor.testing());
        monitor.setMuted(false);
        monitor.setVolume(0);
        monitor.testSound();
        if (AudioFixtures::haveOutput())
            QCOMPARE(monitor.error(), unmute);
        QVERIFY(!monitor.testing());
        // Both refused attempts have to be announced, or a view bound to the error text would not
        // update.
        QVERIFY(status.size() >= 2);
        // Reading the devices again also clears the old error.
        monitor.refresh();
        QCOMPARE(monitor.error(), QString());
    }

    void toneReallyPlays()
    {
        if (!AudioFixtures::haveOutput())
            QSKIP("no sound server");
        // Silence before and after the tone shows that the level measured in between comes from
        // the tone and not from another source.
        QCOMPARE(recorder.peak(300), 0);
        AudioMonitor monitor;
        QSignalSpy testing(&monitor, &AudioMonitor::testingChanged);
        QElapsedTimer timer;
        timer.start();
        monitor.testSound();
        QVERIFY(monitor.testing());
        QCOMPARE(testing.size(), 1);
        // 0.18 of full scale: about 5900 in 16 bits.
        const int peak = recorder.peak(600);
        // The wide bounds leave room for what the sound server does to the level, yet still tell
        // the tone from silence and from full scale.
        QVERIFY2(peak > 3000 && peak < 7000, qPrintable(QString::number(peak)));
        // Nobody stops the tone here: it has to end by itself, which gives the second
        // testingChanged.
        QTRY_VERIFY_WITH_TIMEOUT(!monitor.testing(), 3000);
        QVERIFY(timer.elapsed() <= 2500);
        QCOMPARE(testing.size(), 2);
        QCOMPARE(monitor.error(), QString());
        QCOMPARE(recorder.peak(300), 0);

        // Starting playback stops the tone.
        monitor.testSound();
        auto project = fixtures::newProject();
        project->audioMonitorObject()->testSound();
        QVERIFY(project->audioMonitorObject()->testing());
        // Playback stops the tone of the project's own monitor. The separate monitor has no tie to
        // the project and is stopped by stopTest below.
        project->togglePlayback();
        QVERIFY(!project->audioMonitorObject()->testing());
        project->stop();
        monitor.stopTest();
        QVERIFY(!monitor.testing());
    }

    // Runs this same program again in an environment where no sound server can be reached. A fresh
    // process is needed because the sound libraries of this one may already be connected.
    void noSoundServer()
    {
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both ways to a server are closed: the runtime folder is a new empty one, and the named
        // socket does not exist in it.
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("PULSE_SERVER", "unix:" + runtime.filePath("none"));
        // The switch main looks for; without it the child would run the whole test program.
        environment.insert("STUDIO_NO_SOUND_CHILD", "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QString::number(child.exitCode()) + " " + QString::fromLocal8Bit(child.readAll())));
    }

    void settingsDialog()
    {
        auto project = fixtures::newProject();
        AudioMonitor& monitor = *project->audioMonitorObject();
        QQmlEngine engine;
        QStringList warnings;
        // Warnings are collected here instead of printed, and the last check fails on any of them,
        // so a broken binding anywhere in the dialog is caught.
        engine.setOutputWarningsToStandardError(false);
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                warnings.append(e.toString());
        });
        // Set before the component is created, because the dialog's bindings look up "studio" as
        // they are first evaluated.
        engine.rootContext()->setContextProperty("studio", project.get());
        QQmlComponent component(&engine);
        // The URL places this inline host in the qml resource folder, which is how the name
        // AudioSettings is resolved. The alias gives the test access to the dialog.
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "ApplicationWindow { width: 900; height: 700; visible: true\n"
                          "    flags: Qt.Window | Qt.WindowDoesNotAcceptFocus\n"
                          "    property alias dialog: settings\n    AudioSettings { id: settings } }",
                          QUrl("qrc:/qml/AudioSettingsHost.qml"));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow*>(window.get())));
        auto* dialog = window->property("dialog").value<QObject*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QString("音声出力の設定"));
        QCOMPARE(dialog->property("width").toInt(), 570);
        QCOMPARE(dialog->property("height").toInt(), 668);
        QVERIFY(dialog->property("modal").toBool());

        // Watches from before the opening, as the dialog must refresh the device list exactly once
        // when it opens.
        QSignalSpy refreshed(&monitor, &AudioMonitor::devicesChanged);
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(refreshed.size(), 1);
        auto* content = dialog->property("contentItem").value<QQuickItem*>();

        QQuickItem* backend = findItem(content, "audioBackendSelector");
        QVERIFY(backend);
        QCOMPARE(backend->property("count").toInt(), 2);
        QCOMPARE(backend->property("currentText").toString(), QString("通常再生（FFmpeg）"));
        // The Windows back end does not exist here: choosing it changes nothing.
        backend->setProperty("currentIndex", 1);
        // Setting currentIndex from code does not emit activated, which stands for a user's
        // choice, so the signal is invoked by hand.
        QMetaObject::invokeMethod(backend, "activated", Q_ARG(int, 1));
        QCOMPARE(monitor.backend(), QString("ffmpeg"));
        QCOMPARE(backend->property("currentText").toString(), QString("通常再生（FFmpeg）"));
        QVERIFY(!monitor.restartRequired());

        QQuickItem* devices = findItem(content, "audioDeviceSelector");
        QVERIFY(devices);
        QCOMPARE(devices->property("count").toInt(), int(monitor.devices().size()));
        QCOMPARE(devices->property("currentIndex").toInt(), 0);
        QCOMPARE(findItem(content, "audioStatus")->property("text").toString(), monitor.status());
        if (AudioFixtures::haveOutput()) {
            devices->setProperty("currentIndex", 1);
            QMetaObject::invokeMethod(devices, "activated", Q_ARG(int, 1));
            QCOMPARE(monitor.deviceId(), firstOutputId());
            QCOMPARE(devices->property("currentIndex").toInt(), 1);
        }

        QQuickItem* volume = findItem(content, "previewVolume");
        click(volume, 0.25);
        // A range, because the slider's handle and padding keep a click at a quarter of the width
        // from being exactly 0.25.
        QVERIFY2(monitor.volume() > 0.1 && monitor.volume() < 0.4, qPrintable(QString::number(monitor.volume())));
        // The other direction: a change made in the monitor has to move the slider.
        monitor.setVolume(0.8);
        QCOMPARE(volume->property("value").toDouble(), 0.8);

        QQuickItem* mute = findItem(content, "previewMute");
        // Muting first makes the tone request below fail, which is what brings up the error text.
        click(mute);
        QVERIFY(monitor.muted());
        QQuickItem* test = findItem(content, "testSound");
        QCOMPARE(test->property("enabled").toBool(), monitor.available());
        if (monitor.available()) {
            click(test);
            QQuickItem* error = findItem(content, "audioError");
            QTRY_VERIFY(error->isVisible());
            QCOMPARE(error->property("text").toString(), monitor.error());
            click(mute);
            QVERIFY(!monitor.muted());
            // With the sound back on, the same button starts the tone, turns into a stop button
            // and hides the earlier error.
            click(test);
            QVERIFY(monitor.testing());
            QCOMPARE(test->property("text").toString(), QString("確認音を停止"));
            QVERIFY(!error->isVisible());
            // Closing stops the tone.
            QMetaObject::invokeMethod(dialog, "close");
            // Waited for, since a popup may stay visible during its exit transition.
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QVERIFY(!monitor.testing());
            QMetaObject::invokeMethod(dialog, "open");
            QTRY_VERIFY(dialog->property("opened").toBool());
            QCOMPARE(test->property("text").toString(), QString("確認音を鳴らす"));
        }

        click(findItem(content, "copyAudioDiagnostics"));
        QCOMPARE(project->messageText(), QString("音声の診断情報をコピーしました。"));
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    }
};

int main(int argc, char** argv)
{
    // Made before the branch, as both the tests and the child need an application object.
    QGuiApplication app(argc, argv);
    // Decided before the test object exists. Otherwise the child would reach noSoundServer itself
    // and start further children.
    if (qEnvironmentVariableIsSet("STUDIO_NO_SOUND_CHILD")) {
        // initTestCase does not run in the child, so the identity is set here.
        fixtures::setIdentity();
        return noDeviceChild();
    }
    TestAudioMonitor test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_audiomonitor.moc"
