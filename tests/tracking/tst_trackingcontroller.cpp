// The tracking controller with the stand-in worker: its devices, its state for
// automation, the hook bodies, the checks of every start, the request file it
// writes and its single run slot.

#include "trackingfixtures.h"

#include "platform/childprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Studio;
using trackingtest::Plan;
using trackingtest::Rig;

namespace {

// Builds one adapter for a test list. The size is given in units of 2^30 bytes, and the index is
// passed on its own so that it can differ from the adapter's position in the list.
platform::GraphicsAdapter adapter(const QString& name, double gigabytes, int index, bool software = false,
                                  bool compute = true)
{
    platform::GraphicsAdapter a;
    a.description = name;
    // 1073741824 is 2^30, so 4 becomes 4294967296 bytes. The whole sizes used here convert without
    // rounding, which lets the device list be compared with 4 * 1073741824.0 exactly.
    a.dedicatedVideoMemory = quint64(gigabytes * 1073741824.0);
    a.index = index;
    a.software = software;
    a.computeUsable = compute;
    return a;
}

// The refusals are compared as whole strings, so a change of wording in the controller has to be
// repeated here. This one covers the length limits as well as the clip's bounds.
const QString kRangeMessage = "動画の範囲内で、2フレーム以上・10分・36000フレーム以内の時間を指定してください";
// The answer to bad arguments rather than a bad range: a negative or reversed time, an unknown
// method, or a start that was not confirmed.
const QString kTimesMessage = "解析方法と開始・終了時刻を確認してください";

// The request file of a CSRT run, its two paths left as %1 and %2.
QString goldenRequest();

} // namespace

// Each test builds its own engine folder, rig and controller, so no run state passes from one test
// to the next. The usual pattern is to create a Plan for the worker, start a run, wait with
// waitIdle() and then read from the plan what the worker was given. A refused start is recognised
// by the session's message instead. The slots ending in _data supply the rows for the test of the
// same name.
class TrackingControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the controllers are all created under the
    // same application name.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("VornhelmStudio")); }

    // With no adapter the list still holds two entries, automatic and CPU. Both carry device id -1
    // because neither names an adapter.
    void devicesWithoutAdapters()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        const QVariantList devices = rig.controller.devices();
        QCOMPARE(devices.size(), 2);
        // Whole maps are compared, so an added key such as "memory", which GPU entries do have,
        // would fail here.
        QCOMPARE(devices[0].toMap(), (QVariantMap{{"label", "自動（GPU優先）"}, {"backend", "auto"}, {"deviceId", -1}}));
        QCOMPARE(devices[1].toMap(), (QVariantMap{{"label", "CPU"}, {"backend", "cpu"}, {"deviceId", -1}}));
        // This platform lists no adapter at all.
        TrackingController plain(&rig.session());
        // This controller gets no setup, so it shows the defaults: the adapters of the platform
        // itself and an engine folder next to the executable.
        QCOMPARE(plain.devices().size(), 2);
        QCOMPARE(plain.engineDir(), QCoreApplication::applicationDirPath() + "/tracking");
    }

    // Five adapters go in and two are left out, the software one and the one without compute. With
    // the automatic and CPU entries in front, that makes 2 + 3 = 5 devices.
    void devicesAndAutoChoice()
    {
        trackingtest::StandInEngine engine({"rfdetr-seg-medium.onnx"});
        TrackingSetup& setup = engine.setup;
        // The indexes skip 4 on purpose: C is at list position 4 but has index 5, so code that
        // mixed up position and index would be caught. The two unusable adapters have the most
        // memory, so an automatic choice that forgot to filter would pick one of them.
        setup.adapters = QList<platform::GraphicsAdapter>{
            adapter("Soft", 16, 0, true), adapter("NoCompute", 16, 1, false, false), adapter("A", 4, 2),
            adapter("B", 6, 3), adapter("C", 6, 5)};
        Rig rig(setup);
        const QVariantList devices = rig.controller.devices();
        QCOMPARE(devices.size(), 5);
        // A GPU entry has the adapter's own index as its device id and its memory in bytes as a
        // number.
        QCOMPARE(devices[2].toMap(),
                 (QVariantMap{{"label", "A"}, {"backend", "gpu"}, {"deviceId", 2}, {"memory", 4 * 1073741824.0}}));
        QCOMPARE(devices[3].toMap().value("deviceId").toInt(), 3);
        QCOMPARE(devices[4].toMap().value("deviceId").toInt(), 5);

        // "auto" takes the largest memory, the earlier of equals.
        {
            Plan plan;
            QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "yolo", true, "auto", -1));
            // B and C both have 6 units of memory and B comes first, so B is named in the status
            // as soon as the run starts.
            QCOMPARE(rig.controller.status(), QString("解析エンジンを起動中… · B"));
            QVERIFY(rig.waitIdle());
            // The request keeps the word "auto" but already carries the chosen adapter, index 3
            // for B. The worker is thus told both the wish and the result.
            QCOMPARE(plan.request().value("backend").toString(), QString("auto"));
            QCOMPARE(plan.request().value("deviceId").toInt(), 3);
        }
        // A chosen GPU by its adapter index.
        {
            Plan plan;
            // Index 5 selects C, although C is the last of five adapters at position 4.
            QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "rfdetr", true, "gpu", 5));
            QVERIFY(rig.waitIdle());
            QCOMPARE(plan.request().value("backend").toString(), QString("gpu"));
            QCOMPARE(plan.request().value("deviceId").toInt(), 5);
        }
        // The software adapter is never offered, even by its index.
        QVERIFY(!rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "yolo", true, "gpu", 0));
        QCOMPARE(rig.message(), QString("選択したGPUを利用できません。CPUまたは自動を選択してください"));
    }

    // Follows the state object through its three forms: idle, running and finished. The clip and
    // method are at the top level during a run and move into "lastResult" once it ends.
    void automationStateAcrossARun()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        QJsonObject state = rig.controller.automationState();
        // The idle state is compared as a whole, which also proves that "clipId", "method" and
        // "lastResult" are absent before the first run.
        QCOMPARE(state, (QJsonObject{{"busy", false}, {"progress", 0}, {"status", ""}, {"available", true}}));

        // A worker with this plan keeps going until it is cancelled, so the busy state can be read
        // without a race against the end of the run.
        Plan plan(QJsonObject{{"cancel", "cooperative"}});
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        state = rig.controller.automationState();
        // QJsonObject returns its keys sorted, so the expected lists are alphabetical and say
        // nothing about the order of insertion.
        QCOMPARE(state.keys(), (QStringList{"available", "busy", "clipId", "method", "progress", "status"}));
        QCOMPARE(state.value("clipId").toString(), QString("v1"));
        QCOMPARE(state.value("method").toString(), QString("csrt"));
        QCOMPARE(state.value("busy").toBool(), true);
        rig.controller.cancel();
        QVERIFY(rig.waitIdle());
        state = rig.controller.automationState();
        QCOMPARE(state.keys(), (QStringList{"available", "busy", "lastResult", "progress", "status"}));
        const QJsonObject last = state.value("lastResult").toObject();
        QCOMPARE(last.keys(), (QStringList{"cancelled", "clipId", "finishedAt", "message", "method", "ok"}));
        QCOMPARE(last.value("cancelled").toBool(), true);
        QCOMPARE(last.value("message").toString(), QString("解析を中止しました（編集内容は変更していません）"));
        // The time differs on each run, so it is checked only for being a valid ISO date.
        QVERIFY(QDateTime::fromString(last.value("finishedAt").toString(), Qt::ISODate).isValid());

        // A second controller on the same session points at a folder that does not exist. It
        // reports itself unavailable without a start being tried.
        TrackingSetup missing;
        missing.engineFolder = engine.path("nowhere");
        TrackingController absent(&rig.session(), missing);
        QCOMPARE(absent.automationState().value("available").toBool(), false);
    }

    // The entry points answer in different ways. requestMatte() returns a text for the user,
    // requestFaceMosaic() returns a short code, and for both an empty string means that the run
    // started. beginReframeFaces() returns a bool and leaves its reason in the session's message.
    void hookAnswers()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        // With empty hooks the project has nobody to ask and answers by itself. This has to be
        // checked before the hook to the controller is installed below.
        rig.project.setHooks(ProjectHooks{});
        QCOMPARE(rig.project.requestMatte("v1"), QString("解析エンジンを利用できません"));
        ProjectHooks hooks;
        TrackingController* tracker = &rig.controller;
        // The lambda holds a plain pointer to the controller, so the hook may be called only while
        // the rig exists.
        hooks.matteRequestHook = [tracker](const QString& id) { return tracker->requestMatte(id); };
        rig.project.setHooks(std::move(hooks));

        const QString notVideo = "解析する動画クリップを選択してください（追従中・時間カーブ使用中・ロック中の動画は対象外です）";
        // The refusal reaches the caller as the return value and the user as the session's
        // message, with the same text.
        QCOMPARE(rig.project.requestMatte("nothing"), notVideo);
        QCOMPARE(rig.message(), notVideo);
        QCOMPARE(rig.controller.requestFaceMosaic("nothing", 0, 1), QString("not_video"));
        // A known message is set first, so the comparison below cannot be met by a text left over
        // from the refusal above.
        rig.session().notify("before");
        // The start of 5 seconds lies after the end of 1 second. The caller gets a code while the
        // user still gets the full sentence.
        QCOMPARE(rig.controller.requestFaceMosaic("v1", 5, 1), QString("invalid_range"));
        QCOMPARE(rig.message(), kTimesMessage);

        Plan plan(QJsonObject{{"cancel", "cooperative"}});
        QCOMPARE(rig.controller.requestFaceMosaic("v1", 0, 2), QString());
        const QString status = rig.controller.status();
        // The message is replaced while the run is going. A busy answer to requestFaceMosaic() has
        // to leave both this message and the running status as they are, since the code alone
        // informs the caller.
        rig.session().notify("during");
        QCOMPARE(rig.controller.requestFaceMosaic("v1", 0, 2), QString("analysis_busy"));
        QCOMPARE(rig.controller.status(), status);
        QCOMPARE(rig.message(), QString("during"));
        QCOMPARE(rig.project.requestMatte("v1"), QString("別の解析を実行中です"));
        // Unlike the mosaic request, the reframe start does tell the user why it was refused.
        QCOMPARE(rig.controller.beginReframeFaces("v1"), false);
        QCOMPARE(rig.message(), QString("別の解析を実行中です"));
        // The start returns before the worker has written its record, so the request can be read
        // only after this wait.
        QTRY_VERIFY(!plan.record().isEmpty());
        const QJsonObject request = plan.request();
        QCOMPARE(request.value("method").toString(), QString("faces"));
        QCOMPARE(request.value("backend").toString(), QString("cpu"));
        // Two seconds at the rig's 30 frames per second are 60 frames. No device was passed in,
        // and with no adapter present the request says "cpu".
        QCOMPARE(request.value("count").toInt(), 60);
        rig.controller.cancel();
        QVERIFY(rig.waitIdle());

        TrackingSetup missing;
        missing.engineFolder = engine.path("nowhere");
        TrackingController absent(&rig.session(), missing);
        // The controller needs the project's services to look up clip "v1". With them the clip
        // passes, and the missing engine is what stops both requests.
        absent.setServices(trackingServices(rig.project));
        QCOMPARE(absent.requestFaceMosaic("v1", 0, 1), QString("analysis_unavailable"));
        QCOMPARE(absent.requestMatte("v1"), QString("解析エンジンがありません。完全な配布パッケージを使用してください"));
    }

    // One row is one call of begin(). An empty refusal means that the run must start, and then the
    // last three columns are compared with the request. In refused rows those columns are fillers
    // that are never read.
    void beginBoundaries_data()
    {
        QTest::addColumn<int>("fpsNumerator");
        QTest::addColumn<int>("fpsDenominator");
        // Clip start and duration are in timeline frames, while the range below is in timeline
        // seconds. The frame rate is a fraction so that 60000/1001 can be given exactly.
        QTest::addColumn<int>("clipStart");
        QTest::addColumn<int>("clipDuration");
        QTest::addColumn<double>("startSeconds");
        QTest::addColumn<double>("endSeconds");
        QTest::addColumn<QVariantList>("region");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("sourceStart");
        QTest::addColumn<QString>("requestBackend");

        const QVariantList whole = trackingtest::wholePicture();
        // Two frames are the shortest range allowed. A CSRT run started with "auto" is written to
        // the request as "cpu".
        QTest::newRow("2 frames") << 30 << 1 << 0 << 300 << 0.0 << 2 / 30.0 << whole << "csrt" << "auto" << -1 << ""
                                  << 2 << 0.0 << "cpu";
        QTest::newRow("1 frame") << 30 << 1 << 0 << 300 << 0.0 << 1 / 30.0 << whole << "csrt" << "auto" << -1
                                 << kRangeMessage << 0 << 0.0 << "";
        // 600 seconds at 60 frames per second are 36000 frames, so this row sits exactly on both
        // upper limits. The clip has 40000 frames and does not get in the way.
        QTest::newRow("36000 at 60") << 60 << 1 << 0 << 40000 << 0.0 << 600.0 << whole << "csrt" << "cpu" << -1 << ""
                                     << 36000 << 0.0 << "cpu";
        // One frame more passes both limits at once, since 36001 / 60 is about 600.02 seconds.
        QTest::newRow("36001 at 60") << 60 << 1 << 0 << 40000 << 0.0 << 36001 / 60.0 << whole << "csrt" << "cpu" << -1
                                     << kRangeMessage << 0 << 0.0 << "";
        // Here the frame count is still allowed, but 36000 * 1001 / 60000 is 600.6 seconds. The
        // row shows that the ten minutes are checked separately from the number of frames.
        QTest::newRow("36000 at 59.94") << 60000 << 1001 << 0 << 40000 << 0.0 << 36000 * 1001 / 60000.0 << whole
                                        << "csrt" << "cpu" << -1 << kRangeMessage << 0 << 0.0 << "";
        // The clip covers frames 30 up to 90, with 90 excluded. The range 1.0 to 3.0 seconds is
        // exactly that, giving 60 frames, and the source time starts at 0 because it is counted
        // from the clip's start.
        QTest::newRow("end at the clip's end") << 30 << 1 << 30 << 60 << 1.0 << 3.0 << whole << "csrt" << "cpu" << -1
                                               << "" << 60 << 0.0 << "cpu";
        // 91 / 30 seconds is frame 91, one past the clip's end at 90.
        QTest::newRow("a frame past the clip") << 30 << 1 << 30 << 60 << 1.0 << 91 / 30.0 << whole << "csrt" << "cpu"
                                               << -1 << kRangeMessage << 0 << 0.0 << "";
        // 29 / 30 seconds is frame 29, one before the clip's start at 30. The range is refused and
        // not trimmed to the clip.
        QTest::newRow("before the clip") << 30 << 1 << 30 << 60 << 29 / 30.0 << 2.0 << whole << "csrt" << "cpu" << -1
                                         << kRangeMessage << 0 << 0.0 << "";
        // At 2 frames per second 22.25 seconds is frame 44.5, and the half goes up to 45. The end
        // is frame 60, so 60 - 45 = 15 frames remain and the source starts at 45 / 2 = 22.5
        // seconds. Rounding halves to the even number would give 44 and fail.
        QTest::newRow("44.5 rounds to 45") << 2 << 1 << 0 << 200 << 22.25 << 30.0 << whole << "csrt" << "cpu" << -1
                                           << "" << 15 << 22.5 << "cpu";
        // A negative time counts as a bad argument, so the message differs from that of a range
        // outside the clip.
        QTest::newRow("negative start") << 30 << 1 << 0 << 300 << -0.1 << 1.0 << whole << "csrt" << "cpu" << -1
                                        << kTimesMessage << 0 << 0.0 << "";
        QTest::newRow("unknown method") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << whole << "track" << "cpu" << -1
                                        << kTimesMessage << 0 << 0.0 << "";
        // 0.2 + 0.800005 is 1.000005, a hair over the edge. Such a small excess is accepted, and
        // the box is sent on unchanged.
        QTest::newRow("bottom edge at 1.000005")
            << 30 << 1 << 0 << 300 << 0.0 << 1.0 << QVariantList{0.2, 0.2, 0.8, 0.800005} << "csrt" << "cpu" << -1
            << "" << 30 << 0.0 << "cpu";
        // Each number is within 0 to 1, but left plus width is 0.5 + 0.6 = 1.1, so the sum is what
        // fails.
        QTest::newRow("box past the right edge")
            << 30 << 1 << 0 << 300 << 0.0 << 1.0 << QVariantList{0.5, 0.5, 0.6, 0.1} << "csrt" << "cpu" << -1
            << "プレビュー内の対象を囲んでください" << 0 << 0.0 << "";
        // A box with the wrong number of elements has its own message, different from that of four
        // elements with a bad value, as in the next two rows.
        QTest::newRow("three numbers") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << QVariantList{0.1, 0.1, 0.2} << "csrt"
                                       << "cpu" << -1 << "プレビューで対象を囲んでください" << 0 << 0.0 << "";
        QTest::newRow("a text element") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << QVariantList{0.1, 0.1, 0.2, "abc"}
                                        << "csrt" << "cpu" << -1 << "追跡範囲が不正です" << 0 << 0.0 << "";
        QTest::newRow("left at 1.2") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << QVariantList{1.2, 0.1, 0.2, 0.2} << "csrt"
                                     << "cpu" << -1 << "追跡範囲が不正です" << 0 << 0.0 << "";
        // Device names are compared with case, so "GPU" is not taken for "gpu".
        QTest::newRow("GPU in capitals") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << whole << "yolo" << "GPU" << -1
                                         << "実行デバイスを選択してください" << 0 << 0.0 << "";
        QTest::newRow("auto without a GPU") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << whole << "yolo" << "auto" << -1
                                            << "" << 30 << 0.0 << "cpu";
        // CSRT runs on the CPU whatever device is asked for, so a GPU that does not exist is no
        // reason to refuse it. The same choice with YOLO is refused in the next row.
        QTest::newRow("csrt with a missing GPU") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << whole << "csrt" << "gpu" << 7
                                                 << "" << 30 << 0.0 << "cpu";
        QTest::newRow("yolo with a missing GPU") << 30 << 1 << 0 << 300 << 0.0 << 1.0 << whole << "yolo" << "gpu" << 7
                                                 << "選択したGPUを利用できません。CPUまたは自動を選択してください"
                                                 << 0 << 0.0 << "";
    }

    // Runs one row. A refused start must return false, leave the controller idle and show its
    // reason. An accepted one is judged by the request that the worker received.
    void beginBoundaries()
    {
        QFETCH(int, fpsNumerator);
        QFETCH(int, fpsDenominator);
        QFETCH(int, clipStart);
        QFETCH(int, clipDuration);
        QFETCH(double, startSeconds);
        QFETCH(double, endSeconds);
        QFETCH(QVariantList, region);
        QFETCH(QString, method);
        QFETCH(QString, backend);
        QFETCH(int, deviceId);
        QFETCH(QString, refusal);
        QFETCH(int, count);
        QFETCH(double, sourceStart);
        QFETCH(QString, requestBackend);

        trackingtest::StandInEngine engine;
        TrackingSetup& setup = engine.setup;
        // The source lasts 800 seconds, more than the longest clip of 40000 frames at 59.94 per
        // second, about 667 seconds. The limit set by the source therefore never decides a row.
        Rig rig(setup, trackingtest::videoAsset({}, 800), clipStart, clipDuration, fpsNumerator, fpsDenominator);
        Plan plan;
        // Replaces the message so that a refusal has to write its own to pass.
        rig.session().notify("before");
        const bool started = rig.controller.begin("v1", startSeconds, endSeconds, region, method, true, backend, deviceId);
        if (!refusal.isEmpty()) {
            QVERIFY(!started);
            QVERIFY(!rig.controller.busy());
            QCOMPARE(rig.message(), refusal);
            return;
        }
        QVERIFY(started);
        QCOMPARE(rig.controller.status(), QString("解析エンジンを起動中… · CPU"));
        QVERIFY(rig.waitIdle());
        const QJsonObject request = plan.request();
        QCOMPARE(request.value("count").toInt(), count);
        QCOMPARE(request.value("sourceStart").toDouble(), sourceStart);
        QCOMPARE(request.value("backend").toString(), requestBackend);
        // The rows pass -1 or 7 as the device, but a run on the CPU is written with device 0.
        QCOMPARE(request.value("deviceId").toInt(), 0);
        QCOMPARE(request.value("box").toArray(), QJsonArray::fromVariantList(region));
    }

    // The clip is 300 frames, ten seconds, over a source of two seconds. A range can therefore lie
    // inside the clip and still run out of video.
    void endBeyondTheSource()
    {
        trackingtest::StandInEngine engine;
        TrackingSetup& setup = engine.setup;
        Rig rig(setup, trackingtest::videoAsset({}, 2), 0, 300);
        QVERIFY(!rig.controller.begin("v1", 0, 3, trackingtest::wholePicture(), "csrt", true));
        QCOMPARE(rig.message(), QString("終了時刻が元動画の長さを超えています"));
        // Within one frame of the end is still the source's.
        Plan plan(QJsonObject{});
        // The end is frame 61, one more than the 60 frames of the source. That single frame is
        // tolerated, while the end at 3 seconds above is not.
        QVERIFY(rig.controller.begin("v1", 0, 2 + 1 / 30.0, trackingtest::wholePicture(), "csrt", true));
        QVERIFY(rig.waitIdle());

        // The same kind of call as the ones above with the confirmation set to false. Without it
        // nothing starts, however good the other arguments are.
        QVERIFY(!rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", false));
        QCOMPARE(rig.message(), kTimesMessage);

        TrackingSetup missing;
        missing.engineFolder = engine.path("nowhere");
        TrackingController absent(&rig.session(), missing);
        absent.setServices(trackingServices(rig.project));
        QVERIFY(!absent.available());
        QVERIFY(!absent.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        QCOMPARE(rig.message(), QString("トラッキング用エンジンがありません。完全な配布パッケージを使用してください"));
        // The engine is still missing here, yet the message is about the clip. The clip is thus
        // checked before the engine.
        QVERIFY(!absent.begin("v2", 0, 1, trackingtest::wholePicture(), "csrt", true));
        QCOMPARE(rig.message(),
                 QString("解析する動画を選択してください（追従中・時間カーブ使用中・ロック中の動画は対象外です）"));
    }

    // Goes through the refusals of a removal one at a time, adding the model file in between, and
    // then checks what two accepted calls write.
    void removalStarts()
    {
        trackingtest::StandInEngine engine({"rfdetr-seg-nano.onnx", "rfdetr-seg-medium.onnx"});
        TrackingSetup& setup = engine.setup;
        Rig rig(setup);
        const QVariantList box{0.1, 0.2, 0.3, 0.4};
        // The same class twice is refused and not reduced to one.
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {2, 2}, "outline", "fast", 0.08));
        QCOMPARE(rig.message(), QString("消す種類を選び直してください"));
        // The classes of the built-in models are numbered from 0, so 80 is just outside. Class 79
        // is accepted further down.
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {80}, "outline", "fast", 0.08));
        QCOMPARE(rig.message(), QString("消す種類を選び直してください"));
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {}, "round", "fast", 0.08));
        QCOMPARE(rig.message(), QString("消す形を選んでください"));
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {}, "box", "best", 0.08));
        QCOMPARE(rig.message(), QString("検出の精度を選んでください"));
        // Without the LaMa model nothing is removed.
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {79}, "box", "fast", 0.08));
        QCOMPARE(rig.message(), QString("LaMaモデルがありません。完全な配布パッケージを使用してください"));
        // An empty file is enough to get past this check, so before a start only the presence of
        // the model counts. The next refusal can then come from the detector.
        fixtures::writeAll(setup.engineFolder + "/lama-directml.onnx", QByteArray());
        // The engine folder holds the nano and medium detectors, and the accurate setting needs
        // another one.
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {79}, "box", "accurate", 0.08));
        QCOMPARE(rig.message(), QString("物体検出のモデルがありません。完全な配布パッケージを使用してください"));
        // The padding is refused at 0.51, while 0.5 and 0.0 are both accepted below.
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {}, "box", "fast", 0.51));
        QCOMPARE(rig.message(), QString("消去する対象と余白を確認してください"));

        {
            Plan plan;
            QVERIFY(rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {79}, "outline", "fast", 0.5));
            QVERIFY(rig.waitIdle());
            const QJsonObject request = plan.request();
            // When classes are chosen, the whole picture is searched and the box passed in is
            // replaced by 0, 0, 1, 1. The single "classId" is then -1, as the list takes its
            // place.
            QCOMPARE(request.value("box").toArray(), (QJsonArray{0, 0, 1, 1}));
            QCOMPARE(request.value("classIds").toArray(), QJsonArray{79});
            QCOMPARE(request.value("classId").toInt(), -1);
            QCOMPARE(request.value("padding").toDouble(), 0.5);
            QCOMPARE(request.value("model").toString(), QString("fast"));
            QCOMPARE(request.value("shape").toString(), QString("outline"));
            QVERIFY(request.value("removalOutput").toString().endsWith(".mkv"));
            QVERIFY(!request.contains("customModel"));
        }
        {
            // One boxed object keeps its box.
            Plan plan;
            // An empty class list means that the object inside the box is to go, so here the box
            // is needed and must arrive unchanged.
            QVERIFY(rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {}, "box", "standard", 0.0));
            QVERIFY(rig.waitIdle());
            QCOMPARE(plan.request().value("box").toArray(), QJsonArray::fromVariantList(box));
        }
    }

    // Compares the request file as text, so the order of the keys, the indentation and the way
    // numbers are written are all fixed by this test.
    void requestGolden()
    {
        trackingtest::StandInEngine engine;
        TrackingSetup& setup = engine.setup;
        // The clip starts at frame 30, one second into the timeline. The range of 2 to 3.5 seconds
        // therefore begins at second 1 of the source and has 1.5 * 30 = 45 frames, as the expected
        // text says.
        Rig rig(setup, trackingtest::videoAsset("/media/source.mp4", 20, 1280, 720), 30, 300);
        Plan plan;
        // The box is made of fractions that binary numbers hold exactly, so no rounding digits can
        // appear in the text. The GPU asked for ends up as "cpu" and device 0.
        QVERIFY(rig.controller.begin("v1", 2, 3.5, {0.25, 0.5, 0.125, 0.25}, "csrt", true, "gpu", 3));
        QVERIFY(rig.waitIdle());
        const QJsonObject request = plan.request();
        const QString text = plan.record().value("requestText").toString();
        // The two paths are taken from the request itself, so this comparison cannot prove them
        // and they are checked separately below. The form of arg() with two values replaces both
        // places in one pass, so a percent sign in the first path is not taken for a placeholder.
        const QString expected = goldenRequest().arg(request.value("ffmpeg").toString(), request.value("cancel").toString());
        QCOMPARE(text, expected);
        QVERIFY(request.value("ffmpeg").toString().endsWith("ffmpeg"));
        QVERIFY(request.value("cancel").toString().endsWith("/cancel"));
        // The cancel file lies in the folder in which the worker runs, next to its request.
        QCOMPARE(QFileInfo(request.value("cancel").toString()).path(), plan.record().value("cwd").toString());
    }

    // The fields that belong to one kind of run are written after the common ones, of which
    // "cancel" is the last.
    void extrasFollowInOrder()
    {
        trackingtest::StandInEngine engine({"rfdetr-seg-large.onnx"});
        Rig rig(engine.setup);
        Plan plan;
        QVERIFY(rig.controller.scanObjects("v1", 0, 1, "cpu", -1, "accurate", "box"));
        QVERIFY(rig.waitIdle());
        const QJsonObject record = plan.record();
        const QJsonObject request = record.value("request").toObject();
        // The order is read from the raw text, because a parsed QJsonObject sorts its keys and
        // would hide it.
        const QString text = record.value("requestText").toString();
        QVERIFY(text.indexOf("\"cancel\"") < text.indexOf("\"model\""));
        QVERIFY(text.indexOf("\"model\"") < text.indexOf("\"scanOutput\""));
        QVERIFY(text.indexOf("\"scanOutput\"") < text.indexOf("\"shape\""));
        QCOMPARE(request.value("method").toString(), QString("scanobjects"));
        QCOMPARE(request.value("model").toString(), QString("accurate"));
        // The preview folder is still there after the run, so the pictures can be shown while the
        // scan's result is kept.
        QVERIFY(QFileInfo(request.value("scanOutput").toString()).isDir());
        QVERIFY(!request.contains("customModel"));

        // The detector of a start-frame detection.
        Plan detect;
        // "faces" is the name of a tracking method, but the detector for a single frame is called
        // "face". The plural is refused.
        QVERIFY(!rig.controller.detectFrame("v1", 0, 1, "faces", "cpu", -1));
        QCOMPARE(rig.message(), QString("解析方法を選んでください"));
        QVERIFY(rig.controller.detectFrame("v1", 0, 1, "face", "auto", -1));
        QVERIFY(rig.controller.detecting());
        QVERIFY(rig.waitIdle());
        const QJsonObject detection = detect.request();
        QCOMPARE(detection.value("detector").toString(), QString("face"));
        QCOMPARE(detection.value("backend").toString(), QString("cpu"));
        // The face detector has no choice of accuracy, so no "model" is written for it.
        QVERIFY(!detection.contains("model"));
    }

    // add() returns the name under which a trained model is used, both as a method in begin() and
    // as the accuracy setting in beginRemoval(). One model here is intact and the other is
    // registered as damaged.
    void customModels()
    {
        trackingtest::StandInEngine engine({"lama-directml.onnx"});
        Rig rig(engine.setup);
        trackingtest::ModelLibrary library;
        const QString boxes = library.add("0123456789abcdef0123456789abcdef", "yolo26", {"logo", "sign"});
        const QString broken = library.add("fedcba9876543210fedcba9876543210", "rfdetr-seg", {"a"}, false);
        // The damaged model is still listed, so its entry does not vanish from the user's view. It
        // just has no path to load.
        QCOMPARE(rig.controller.trainedModels().size(), 2);
        QCOMPARE(rig.controller.trainedLabels(boxes), (QStringList{"logo", "sign"}));
        QVERIFY(rig.controller.detectionModelPath(boxes).endsWith("/model.onnx"));
        QCOMPARE(rig.controller.detectionModelPath(broken), QString());
        // A built-in setting gives a bare file name, while a trained model gives a path.
        QCOMPARE(rig.controller.detectionModelPath("standard"), QString("rfdetr-seg-medium.onnx"));

        // The digest is checked when a run is about to use the model.
        QVERIFY(!rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), broken, true));
        QCOMPARE(rig.message(), QString("学習済みモデルを読み込めません。Trainerで登録し直してください"));
        // Its own labels bound the classes.
        const QVariantList box{0.1, 0.2, 0.3, 0.4};
        // The model has two labels, so its classes are 0 and 1. Class 2 is refused here although
        // the built-in models would accept it.
        QVERIFY(!rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {2}, "outline", boxes, 0.1));
        QCOMPARE(rig.message(), QString("消す種類を選び直してください"));

        {
            // A box model removes boxes whatever shape was asked for.
            Plan plan;
            QVERIFY(rig.controller.beginRemoval("v1", 0, 1, box, true, "cpu", -1, {1}, "outline", boxes, 0.1));
            QVERIFY(rig.waitIdle());
            const QJsonObject request = plan.request();
            QCOMPARE(request.value("method").toString(), QString("remove"));
            QCOMPARE(request.value("shape").toString(), QString("box"));
            QCOMPARE(request.value("model").toString(), boxes);
            QCOMPARE(request.value("customModel").toObject().value("architecture").toString(), QString("yolo26"));
            QVERIFY(request.value("customModel").toObject().value("path").toString().endsWith("/model.onnx"));
            // writtenKeys() keeps the order of the text. The common fields end with "cancel", the
            // removal's own fields follow, and "customModel" comes last.
            QCOMPARE(trackingtest::writtenKeys(plan.record().value("requestText").toString()),
                     (QStringList{"confirmed", "method", "backend", "deviceId", "input", "ffmpeg", "sourceStart", "fps",
                                  "speed", "width", "height", "count", "box", "cancel", "removalOutput", "classId",
                                  "padding", "classIds", "model", "shape", "customModel"}));
        }
        {
            // A custom method runs as YOLO with its model.
            Plan plan;
            QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), boxes, true, "auto"));
            QVERIFY(rig.waitIdle());
            const QJsonObject request = plan.request();
            // The worker sees "yolo" and not the model's name, so the model itself has to travel
            // in "customModel". Its labels keep their order, since a class number is a position in
            // that list.
            QCOMPARE(request.value("method").toString(), QString("yolo"));
            QCOMPARE(request.value("customModel").toObject().value("labels").toArray(), (QJsonArray{"logo", "sign"}));
            QCOMPARE(trackingtest::writtenKeys(plan.record().value("requestText").toString()),
                     (QStringList{"confirmed", "method", "backend", "deviceId", "input", "ffmpeg", "sourceStart", "fps",
                                  "speed", "width", "height", "count", "box", "cancel", "customModel"}));
        }
    }

    // At 60 frames per second the count is cut to 35999, just under the frame limit. At 30 the ten
    // minutes decide: 600 * 30 = 18000, although the clip has 36000 frames.
    void wholeClipOnTwentyMinutes_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("count");
        QTest::newRow("60 fps") << 60 << 35999;
        QTest::newRow("30 fps") << 30 << 18000;
    }

    // A reframe takes no range from the caller. For a clip of twenty minutes it shortens the range
    // to fit the limits, where begin() would refuse.
    void wholeClipOnTwentyMinutes()
    {
        QFETCH(int, fps);
        QFETCH(int, count);
        trackingtest::StandInEngine engine;
        TrackingSetup& setup = engine.setup;
        Rig rig(setup, trackingtest::videoAsset({}, 1200), 0, 1200 * fps, fps);
        // An empty track list is a valid result, so the run ends with the hint about the centre
        // and not with an error.
        Plan plan(QJsonObject{{"result", QJsonObject{{"tracks", QJsonArray{}}}}});
        QVERIFY(rig.controller.beginReframeFaces("v1"));
        QVERIFY(rig.waitIdle());
        QCOMPARE(plan.request().value("count").toInt(), count);
        QCOMPARE(plan.request().value("method").toString(), QString("faces"));
        QCOMPARE(rig.controller.status(), QString("顔が見つかりませんでした。中央で切り抜きます。"));
    }

    // There is one run slot. A second start has to be refused without touching the first run's
    // status, process group or request file.
    void secondStartLeavesTheRunAlone()
    {
        trackingtest::StandInEngine engine;
        Rig rig(engine.setup);
        Plan plan(QJsonObject{{"cancel", "cooperative"}});
        QVERIFY(rig.controller.begin("v1", 0, 1, trackingtest::wholePicture(), "csrt", true));
        // The group number is known only after the process has started, which happens later than
        // begin() returns. The record is awaited as well, because it names the request folder.
        QTRY_VERIFY(rig.controller.processGroup() > 0);
        QTRY_VERIFY(!plan.record().isEmpty());
        const QString requestFolder = plan.record().value("cwd").toString();
        const QString status = rig.controller.status();
        const long long group = rig.controller.processGroup();
        // This call uses another end time, so if it wrongly took over, the run would change. The
        // refusal goes to the session's message and the run's own status stays.
        QVERIFY(!rig.controller.begin("v1", 0, 2, trackingtest::wholePicture(), "csrt", true));
        QCOMPARE(rig.message(), QString("別のトラッキング解析を実行中です"));
        QVERIFY(rig.controller.busy());
        QCOMPARE(rig.controller.status(), status);
        QCOMPARE(rig.controller.processGroup(), group);
        QVERIFY(platform::processGroupAlive(group));
        QVERIFY(QFileInfo::exists(requestFolder + "/request.json"));
        rig.controller.cancel();
        QVERIFY(rig.waitIdle());
        // The folder was needed until now and is removed with the end of the run, also when that
        // end is a cancel.
        QVERIFY(!QFileInfo::exists(requestFolder));
    }
};

namespace {

// The text has to match to the last character. The spaces inside the raw string and the line end
// before its closing bracket belong to it, so the block must not be reindented with the code
// around it.
QString goldenRequest()
{
    return QString(R"({
    "confirmed": true,
    "method": "csrt",
    "backend": "cpu",
    "deviceId": 0,
    "input": "/media/source.mp4",
    "ffmpeg": "%1",
    "sourceStart": 1,
    "fps": 30,
    "speed": 1,
    "width": 1280,
    "height": 720,
    "count": 45,
    "box": [
        0.25,
        0.5,
        0.125,
        0.25
    ],
    "cancel": "%2"
}
)");
}

} // namespace

// These tests need no window system, so a core application is enough. The .moc include below is
// required because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TrackingControllerTest)
#include "tst_trackingcontroller.moc"
