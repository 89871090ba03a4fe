/*
 * Runs one analysis at a time in a worker process and applies its result to the open project. The
 * more specific entry methods prepare extraRequest or mode and end in begin, which checks the
 * input, writes request.json and launches the worker. JSON lines come back through readProgress;
 * processFinished then compares a fresh snapshot of the clip with the one taken at the start and
 * passes result.json to applyResult, which stores it through the services. The running flag guards
 * this cycle, and requestDir holds the request, the cancel marker and the result until it ends.
 */
#include "tracking/trackingcontroller.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/refusals.h"
#include "media/tools.h"
#include "platform/childprocess.h"
#include "platform/diagnostics.h"
#include "platform/inputfile.h"
#include "platform/runtimeinterpreter.h"
#include "project/editsession.h"
#include "tracking/custommodels.h"
#include "tracking/trackingmessages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <utility>

namespace Studio {
namespace {

// 32 MiB; processFinished passes this limit when it reads result.json.
constexpr qint64 kMaxResultBytes = 33554432;
// A progress line is a few hundred bytes; a worker that writes far more without
// a line end would grow the editor's buffer without limit.
constexpr qsizetype kMaxProgressLineBytes = 1024 * 1024;
// Ten minutes at 60 fps; at higher rates this limit is reached before the ten minute one in begin.
constexpr int kMaxFrames = 36000;
// Upper bound on each of the destructor's waits, so closing the editor is not held up by a stuck
// worker.
constexpr int kDestroyWaitMs = 2000;

const QStringList kMethods = {"csrt",  "yolo",   "rfdetr",      "face",       "faces",
                              "matte", "objectmatte", "remove", "scanobjects", "detectframe"};

const QString kRegionMessage = QStringLiteral("プレビュー内の対象を囲んでください");

QVariantMap deviceEntry(const QString& label, const QString& backend, int deviceId)
{
    return QVariantMap{{"label", label}, {"backend", backend}, {"deviceId", deviceId}};
}

// The fixed entries, then every adapter that can run the worker's compute work.
QVariantList makeDevices(const QList<platform::GraphicsAdapter>& adapters)
{
    QVariantList list{deviceEntry(QStringLiteral("自動（GPU優先）"), QStringLiteral("auto"), -1),
                      deviceEntry(QStringLiteral("CPU"), QStringLiteral("cpu"), -1)};
    // Entries keep the adapter's own index as deviceId, so skipping an adapter does not renumber
    // those after it. The memory figure is what begin compares when the backend is "auto".
    for (const platform::GraphicsAdapter& adapter : adapters) {
        if (adapter.software || !adapter.computeUsable || adapter.index < 0 || adapter.index > 63)
            continue;
        QVariantMap entry = deviceEntry(adapter.description, QStringLiteral("gpu"), adapter.index);
        entry.insert(QStringLiteral("memory"), double(adapter.dedicatedVideoMemory));
        list << entry;
    }
    return list;
}

// A fresh UUID per run means a failed run can delete its output without touching a file that an
// earlier result still uses.
QString newOutputPath(const QString& folder, const QString& suffix)
{
    return folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
}

QString outputFolder(const char* name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u'/' + QLatin1String(name);
}

// The request's members in the order the worker's readers rely on; a key
// written again keeps its place.
class OrderedObject
{
public:
    void set(const QString& key, const QJsonValue& value)
    {
        // A linear search keeps insertion order, which QJsonObject would not: it sorts its keys.
        // begin relies on the overwrite as well, since extra members may replace ones it has
        // already set.
        for (auto& member : members) {
            if (member.first == key) {
                member.second = value;
                return;
            }
        }
        members.append({key, value});
    }

    QByteArray toIndentedJson() const
    {
        QByteArray text = "{\n";
        for (qsizetype i = 0; i < members.size(); ++i) {
            // A one-element array carries any value through Qt's writer.
            QByteArray value = QJsonDocument(QJsonArray{members[i].second}).toJson(QJsonDocument::Indented);
            // Takes the array's brackets off again. For 5 the writer gives "[", an indented 5 and
            // "]"; trimming, dropping the first and last character and trimming once more leaves
            // "5". The key gets the same treatment in compact form, so its quotes and escapes come
            // from Qt too.
            value = value.trimmed();
            value = value.mid(1, value.size() - 2).trimmed();
            const QByteArray key = QJsonDocument(QJsonArray{members[i].first}).toJson(QJsonDocument::Compact);
            text += "    " + key.mid(1, key.size() - 2) + ": " + value;
            text += i + 1 < members.size() ? ",\n" : "\n";
        }
        return text + "}\n";
    }

private:
    QList<std::pair<QString, QJsonValue>> members;
};

int readInteger(const QJsonValue& value)
{
    return json::readInt(value, 0);
}

// Whether the result's "path" names the output the request asked for, as
// absolute paths: a worker can never make the document point at another file.
bool namesRequestedFile(const QJsonObject& result, const QString& requested)
{
    const QString path = json::readText(result.value("path"));
    return !path.isEmpty() && !requested.isEmpty()
           && QFileInfo(path).absoluteFilePath() == QFileInfo(requested).absoluteFilePath();
}

// Without a tracking source service the map is empty, which callers treat as a clip that cannot be
// analysed.
QVariantMap snapshotOf(const TrackingController::Services& services, const QString& clipId)
{
    return services.trackingSource ? services.trackingSource(clipId) : QVariantMap();
}

// The emptiness test covers a clip that was deleted, locked or bound to a track during the run:
// its new snapshot is empty and must not count as a match.
bool sameSnapshot(const QVariantMap& a, const QVariantMap& b)
{
    return !b.isEmpty() && a == b;
}

} // namespace

TrackingController::TrackingController(EditSession* owner, TrackingSetup options, QObject* parent)
    : QObject(parent)
    , session(owner)
    , setup(std::move(options))
{
    // Everything about the process is configured and connected here, once; launch starts the same
    // QProcess object again for each run. A list of adapters given in the setup takes the place of
    // asking the platform.
    hideProcessWindow(&process);
    deviceList = makeDevices(setup.adapters ? *setup.adapters : platform::graphicsAdapters());
    // The worker leads a process group of its own, which stands for the whole
    // job: ending the group ends every process the worker started.
    if (setup.failGroupSetup)
        platform::endChildWithParent(&process);
    else
        platform::endChildGroupWithParent(&process);
    connect(&process, &QProcess::started, this, &TrackingController::workerStarted);
    connect(&process, &QProcess::readyReadStandardOutput, this, &TrackingController::readProgress);
    connect(&process, &QProcess::errorOccurred, this, &TrackingController::workerFailed);
    connect(&process, &QProcess::finished, this, &TrackingController::processFinished);
}

TrackingController::~TrackingController()
{
    // cancel comes first so that a finish handled during the wait counts as cancelled and cannot
    // apply a result to a project being closed. Killing at once then skips the grace period that
    // cancel would otherwise allow.
    if (running) {
        cancel();
        terminateJob();
        process.waitForFinished(kDestroyWaitMs);
    }
    // The QProcess member is destroyed after this body, and a signal it sends then must not reach
    // a controller that is already being torn down. A group still set here means processFinished
    // has not run, so its processes are ended now.
    disconnect(&process, nullptr, this, nullptr);
    if (group > 0)
        platform::endChildGroup(&process, group, kDestroyWaitMs);
    group = 0;
}

// Entries may be left empty. Without trackingSource begin refuses to start, and without the
// matching add function applyResult reports that the result could not be stored.
void TrackingController::setServices(Services value)
{
    services = std::move(value);
}

// A folder named in the setup wins over the one beside the executable.
QString TrackingController::engineDir() const
{
    if (!setup.engineFolder.isEmpty())
        return setup.engineFolder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tracking");
}

// Looks for the interpreter and the worker script, not for the model files, which methodReady and
// begin check by method.
bool TrackingController::available() const
{
    const QString folder = engineDir();
    return QFileInfo::exists(platform::runtimeInterpreter(folder))
           && QFileInfo::exists(folder + QStringLiteral("/worker.py"));
}

QVariantList TrackingController::trainedModels()
{
    return customModelList();
}

QStringList TrackingController::trainedLabels(const QString& model)
{
    return customModelLabels(model);
}

// Built-in presets give a file name relative to the engine folder, while a custom reference gives
// the path from its manifest, after its digest has been checked. An empty string means the name is
// unknown or the model was refused; beginRemoval and scanObjects use that as their test of the
// model argument.
QString TrackingController::detectionModelPath(const QString& model) const
{
    if (model == QLatin1String("yolo26-seg"))
        return QStringLiteral("yolo26m-seg.onnx");
    if (model == QLatin1String("fast"))
        return QStringLiteral("rfdetr-seg-nano.onnx");
    if (model == QLatin1String("standard"))
        return QStringLiteral("rfdetr-seg-medium.onnx");
    if (model == QLatin1String("accurate"))
        return QStringLiteral("rfdetr-seg-large.onnx");
    if (model.startsWith(QLatin1String("custom:")))
        return json::readText(loadCustomModel(model, true).value("path"));
    return {};
}

// A method for which no network is named here counts as ready; the answer says nothing about
// whether the engine itself is installed.
bool TrackingController::methodReady(const QString& name) const
{
    QString network;
    if (name == QLatin1String("yolo") || name == QLatin1String("objectmatte"))
        network = detectionModelPath(QStringLiteral("yolo26-seg"));
    else if (name == QLatin1String("rfdetr"))
        network = detectionModelPath(QStringLiteral("accurate"));
    return network.isEmpty() || QFileInfo::exists(engineDir() + u'/' + network);
}

// Returns false so that a check can show its message and leave in one statement.
bool TrackingController::refuse(const QString& message)
{
    session->notify(message);
    return false;
}

// The common start of each analysis. Times are seconds on the timeline and region is x, y, width
// and height as fractions of the picture. The run's state is not set until the last check has
// passed, so a refusal leaves running false and the worker unstarted. Callers that need further
// request members put them in extraRequest before the call and clear it afterwards.
bool TrackingController::begin(const QString& source, double startSeconds, double endSeconds,
                               const QVariantList& region, const QString& requestedMethod, bool confirmed,
                               const QString& backend, int deviceId, int classId, double padding)
{
    // 1. A custom model runs as the YOLO method.
    const bool customMethod = requestedMethod.startsWith(QLatin1String("custom:"));
    const QString effective = customMethod ? QStringLiteral("yolo") : requestedMethod;
    // A custom model can arrive as the method itself or as the "model" member that the removal,
    // scan and frame detection callers set. Either way it is loaded with its digest verified, and
    // the refusal below covers both.
    const QString modelId = customMethod ? requestedMethod : json::readText(extraRequest.value("model"));
    QJsonObject customModel;
    if (modelId.startsWith(QLatin1String("custom:")))
        customModel = loadCustomModel(modelId, true);

    if (running)
        return refuse(QStringLiteral("別のトラッキング解析を実行中です"));
    if (modelId.startsWith(QLatin1String("custom:")) && customModel.isEmpty())
        return refuse(QStringLiteral("学習済みモデルを読み込めません。Trainerで登録し直してください"));
    const QVariantMap snapshot = snapshotOf(services, source);
    if (snapshot.isEmpty())
        return refuse(QStringLiteral(
            "解析する動画を選択してください（追従中・時間カーブ使用中・ロック中の動画は対象外です）"));
    // The limit of 1e8 seconds also keeps the later conversion to frames well inside 64 bits: at
    // 60 fps it is 6e9 frames.
    if (!confirmed || !std::isfinite(startSeconds) || !std::isfinite(endSeconds) || startSeconds < 0
        || startSeconds >= endSeconds || endSeconds > 1e8 || !kMethods.contains(effective))
        return refuse(QStringLiteral("解析方法と開始・終了時刻を確認してください"));
    const bool removal = effective == QLatin1String("remove");
    if (removal && (classId < -1 || classId > 79 || !std::isfinite(padding) || padding < 0 || padding > 0.5))
        return refuse(QStringLiteral("消去する対象と余白を確認してください"));
    const QString engine = engineDir();
    if (removal && !QFileInfo::exists(engine + QStringLiteral("/lama-directml.onnx")))
        return refuse(QStringLiteral("LaMaモデルがありません。完全な配布パッケージを使用してください"));
    if ((removal || effective == QLatin1String("scanobjects")) && customModel.isEmpty()) {
        // A run that names no model is checked against the "standard" preset. Custom models skip
        // this test because loadCustomModel has already accepted their files.
        const QString preset = json::readText(extraRequest.value("model"), QStringLiteral("standard"));
        if (!QFileInfo::exists(engine + u'/' + detectionModelPath(preset)))
            return refuse(QStringLiteral("物体検出のモデルがありません。完全な配布パッケージを使用してください"));
    }
    if (backend != QLatin1String("auto") && backend != QLatin1String("cpu") && backend != QLatin1String("gpu"))
        return refuse(QStringLiteral("実行デバイスを選択してください"));
    // These two methods make no use of mode, so a value left from elsewhere is dropped.
    if (effective == QLatin1String("scanobjects") || effective == QLatin1String("detectframe"))
        mode.clear();

    // 11, 12. The device.
    QString effectiveBackend = backend;
    // These methods run on the CPU whatever the caller chose, so a GPU that is no longer there
    // cannot cause a refusal for them.
    if (effective == QLatin1String("csrt") || effective == QLatin1String("face") || effective == QLatin1String("faces")
        || (effective == QLatin1String("detectframe")
            && json::readText(extraRequest.value("detector")) == QLatin1String("face")))
        effectiveBackend = QStringLiteral("cpu");
    QString label = QStringLiteral("CPU");
    int deviceIndex = 0;
    if (effectiveBackend != QLatin1String("cpu")) {
        QVariantMap chosen;
        for (const QVariant& value : deviceList) {
            const QVariantMap entry = value.toMap();
            if (entry.value("backend").toString() != QLatin1String("gpu"))
                continue;
            // An explicit GPU must match by deviceId. For "auto" the adapter with the most memory
            // wins, and the first one on a tie: with 4, 8 and 8 GB the second is taken.
            if (effectiveBackend == QLatin1String("gpu")) {
                if (entry.value("deviceId").toInt() == deviceId) {
                    chosen = entry;
                    break;
                }
            } else if (chosen.isEmpty() || entry.value("memory").toDouble() > chosen.value("memory").toDouble()) {
                chosen = entry;
            }
        }
        if (!chosen.isEmpty()) {
            deviceIndex = chosen.value("deviceId").toInt();
            label = chosen.value("label").toString();
        } else if (effectiveBackend == QLatin1String("gpu")) {
            // A GPU asked for by number is not silently swapped for another device; "auto" alone
            // falls back to the CPU.
            return refuse(QStringLiteral("選択したGPUを利用できません。CPUまたは自動を選択してください"));
        } else {
            effectiveBackend = QStringLiteral("cpu");
        }
    }

    // 13, 14. The timeline range in frames.
    const double fps = snapshot.value("fps").toDouble();
    // Seconds are rounded to whole frames before the range is tested. At 30 fps, 1.0 to 3.0
    // seconds become frames 30 to 90, a count of 60.
    const qint64 startFrame = std::llround(startSeconds * fps);
    const qint64 endFrame = std::llround(endSeconds * fps);
    const qint64 count = endFrame - startFrame;
    // The snapshot is the clip as a variant map: its values convert by QVariant's rules.
    const qint64 clipStart = snapshot.value(ClipView::kStart).toLongLong();
    const qint64 clipDuration = snapshot.value(ClipView::kDuration).toLongLong();
    // The range must lie wholly inside the clip. The test for fewer than two frames comes before
    // the division, so a rate of 0, which makes both frames 0, is refused without dividing by it.
    if (startFrame < clipStart || count < 2 || count > kMaxFrames || endFrame > clipStart + clipDuration
        || double(count) / fps > 600.001)
        return refuse(QStringLiteral("動画の範囲内で、2フレーム以上・10分・36000フレーム以内の時間を指定してください"));

    // 15 to 17. The region.
    if (region.size() != 4)
        return refuse(QStringLiteral("プレビューで対象を囲んでください"));
    QJsonArray box;
    for (const QVariant& element : region) {
        bool number = false;
        const double value = element.toDouble(&number);
        if (!number || !std::isfinite(value) || value < 0 || value > 1)
            return refuse(QStringLiteral("追跡範囲が不正です"));
        box << value;
    }
    // The small excess over 1 lets through a box that touches the right or bottom edge and whose
    // sum is off by floating-point rounding.
    if (box[2].toDouble() <= 0 || box[3].toDouble() <= 0 || box[0].toDouble() + box[2].toDouble() > 1.00001
        || box[1].toDouble() + box[3].toDouble() > 1.00001)
        return refuse(kRegionMessage);
    if (!available())
        return refuse(QStringLiteral("トラッキング用エンジンがありません。完全な配布パッケージを使用してください"));

    // 19. The source range.
    const QVariantMap asset = snapshot.value("asset").toMap();
    // A clip without a stored speed plays at 1. For a clip starting at frame 15 with source in 5
    // and speed 2, frames 30 to 90 at 30 fps give a source start of 5 + 15 / 30 * 2 = 6 and an end
    // of 6 + 60 / 30 * 2 = 10 seconds.
    const double speed = snapshot.contains(ClipView::kSpeed) ? snapshot.value(ClipView::kSpeed).toDouble() : 1.0;
    const double sourceIn = snapshot.value(ClipView::kSourceIn).toDouble();
    const double sourceStart = sourceIn + double(startFrame - clipStart) / fps * speed;
    const double sourceEnd = sourceStart + double(count) / fps * speed;
    // One frame of slack absorbs the rounding of times to frames at the end of the video.
    if (sourceEnd > asset.value(AssetView::kDuration).toDouble() + 1.0 / fps)
        return refuse(QStringLiteral("終了時刻が元動画の長さを超えています"));

    // 20 to 26. The request folder and the request.
    requestDir.reset();
    requestDir = std::make_unique<QTemporaryDir>();
    if (!requestDir->isValid())
        return refuse(QStringLiteral("解析用の一時フォルダを作成できません"));
    if (effective == QLatin1String("objectmatte") && !methodReady(effective))
        return refuse(QStringLiteral("物体の輪郭を見分けるモデルがありません。完全な配布パッケージを使用してください"));
    const bool matte = effective == QLatin1String("matte") || effective == QLatin1String("objectmatte");
    if (matte) {
        QDir().mkpath(outputFolder("mattes"));
        // The output lies outside the request folder because the clip will point at it after the
        // run; processFinished deletes it when the run fails.
        matteOutput = newOutputPath(outputFolder("mattes"), QStringLiteral(".mp4"));
    }
    const QString requestFile = requestDir->filePath(QStringLiteral("request.json"));
    OrderedObject request;
    request.set("confirmed", true);
    request.set("method", effective);
    request.set("backend", effectiveBackend);
    request.set("deviceId", deviceIndex);
    request.set("input", asset.value(AssetView::kPath).toString());
    request.set("ffmpeg", ffmpegPath());
    request.set("sourceStart", sourceStart);
    request.set("fps", fps);
    request.set("speed", speed);
    request.set("width", asset.value(AssetView::kWidth).toInt());
    request.set("height", asset.value(AssetView::kHeight).toInt());
    request.set("count", int(count));
    request.set("box", box);
    request.set("cancel", requestDir->filePath(QStringLiteral("cancel")));
    if (matte)
        request.set("matteOutput", matteOutput);
    if (removal) {
        if (!QDir().mkpath(outputFolder("removals")))
            return refuse(QStringLiteral("消去動画の保存フォルダを作成できません"));
        removalOutput = newOutputPath(outputFolder("removals"), QStringLiteral(".mkv"));
        request.set("removalOutput", removalOutput);
        request.set("classId", classId);
        request.set("padding", padding);
    }
    // Merged after the fixed members, so an extra member replaces one of the same name in its old
    // place, and the others follow at the end.
    for (auto it = extraRequest.constBegin(); it != extraRequest.constEnd(); ++it)
        request.set(it.key(), it.value());
    if (!customModel.isEmpty()) {
        request.set("customModel", customModel);
        // For a removal with this architecture the request says "box" even when the caller asked
        // for an outline. It has to come after the merge above, which would otherwise put the
        // caller's shape back.
        if (json::readText(customModel.value("architecture")) == QLatin1String("yolo26") && removal)
            request.set("shape", QStringLiteral("box"));
    }
    stageBackends.clear();
    QFile file(requestFile);
    const QByteArray text = request.toIndentedJson();
    // The byte count and the flush catch a full disk here, before a worker is started on a cut-off
    // request.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        return refuse(QStringLiteral("解析設定を保存できません"));
    file.close();

    // 29, 30. The run.
    sourceSnapshot = snapshot;
    clipId = source;
    method = effective;
    cancelRequested = false;
    runProgress = 0;
    errorText.clear();
    outputBuffer.clear();
    deviceLabel = label;
    // Set before launch, because workerFailed and processFinished ignore what happens while
    // running is false, and a failed start would then go unreported. The new run number makes a
    // cancel timer of an earlier run harmless.
    running = true;
    ++runNumber;
    statusText = QStringLiteral("解析エンジンを起動中… · ") + deviceLabel;
    elapsed.start();
    emit changed();
    // The -I switch is Python's isolated mode: PYTHON environment variables and the user's site
    // packages do not affect the worker.
    launch(platform::runtimeInterpreter(engine),
           {QStringLiteral("-I"), engine + QStringLiteral("/worker.py"), QStringLiteral("--request"), requestFile,
            QStringLiteral("--result"), requestDir->filePath(QStringLiteral("result.json"))});
    return true;
}

// Starts a removal, either of chosen object classes or of what lies in a drawn region. The class
// list, shape and model travel in extraRequest; begin's own classId argument is passed as -1.
bool TrackingController::beginRemoval(const QString& source, double startSeconds, double endSeconds,
                                      const QVariantList& region, bool confirmed, const QString& backend,
                                      int deviceId, const QVariantList& classIds, const QString& shape,
                                      const QString& model, double padding)
{
    // A custom model brings its own class list: with three labels, ids 0 to 2 are accepted. If its
    // labels cannot be read the count is 0 and each id is refused. The other models are given ids
    // 0 to 79.
    const qsizetype labels =
        model.startsWith(QLatin1String("custom:")) ? customModelLabels(model).size() : qsizetype(80);
    QJsonArray ids;
    for (const QVariant& element : classIds) {
        bool number = false;
        const double value = element.toDouble(&number);
        // Fractions such as 2.5, ids out of range and repeated ids are refused rather than
        // corrected.
        if (!number || value != std::floor(value) || value < 0 || value >= double(labels)
            || ids.contains(int(value)))
            return refuse(QStringLiteral("消す種類を選び直してください"));
        ids << int(value);
    }
    if (shape != QLatin1String("outline") && shape != QLatin1String("box"))
        return refuse(QStringLiteral("消す形を選んでください"));
    if (detectionModelPath(model).isEmpty())
        return refuse(QStringLiteral("検出の精度を選んでください"));
    extraRequest = QJsonObject{{"classIds", ids}, {"shape", shape}, {"model", model}};
    // With classes chosen the whole picture is searched; the drawn region counts when the list is
    // empty.
    const QVariantList box = ids.isEmpty() ? region : QVariantList{0, 0, 1, 1};
    const bool started = begin(source, startSeconds, endSeconds, box, QStringLiteral("remove"), confirmed, backend,
                               deviceId, -1, padding);
    // Cleared whether or not the run started, since begin has already copied the members and would
    // otherwise merge them into the next analysis.
    extraRequest = {};
    return started;
}

// Lists the kinds of object found in a range, with preview pictures, so that the user can choose
// what to remove. The results land in categories when applyResult handles the run.
bool TrackingController::scanObjects(const QString& source, double startSeconds, double endSeconds,
                                     const QString& backend, int deviceId, const QString& model,
                                     const QString& shape)
{
    if (detectionModelPath(model).isEmpty()
        || (shape != QLatin1String("outline") && shape != QLatin1String("box")))
        return refuse(QStringLiteral("検出の精度と消す形を選んでください"));
    // begin makes this check too, but by then the old categories and scan folder would be gone,
    // and the folder may be the one a running scan writes to.
    if (running)
        return refuse(QString::fromUtf8(trackingmessages::kOtherAnalysisRunning));
    categories.clear();
    emit changed();
    scanDir.reset();
    // Separate from requestDir, which is deleted when the run ends: the preview links must work
    // until the next scan or clearScan.
    scanDir = std::make_unique<QTemporaryDir>();
    if (!scanDir->isValid())
        return refuse(QStringLiteral("検出結果の一時フォルダを作成できません"));
    extraRequest = QJsonObject{{"model", model}, {"shape", shape}, {"scanOutput", scanDir->path()}};
    const bool started = begin(source, startSeconds, endSeconds, {0, 0, 1, 1}, QStringLiteral("scanobjects"), true,
                               backend, deviceId, -1, 0.08);
    extraRequest = {};
    return started;
}

// Detects candidates for the user to click; applyResult puts them in detections. A custom detector
// is sent as "yolo" with its reference in "model", which is where begin looks for it. The running
// check precedes the clearing so that a refused call leaves the shown candidates in place.
bool TrackingController::detectFrame(const QString& source, double startSeconds, double endSeconds,
                                     const QString& detector, const QString& backend, int deviceId)
{
    if (running)
        return refuse(QString::fromUtf8(trackingmessages::kOtherAnalysisRunning));
    const bool custom = detector.startsWith(QLatin1String("custom:"));
    if (!custom && detector != QLatin1String("csrt") && detector != QLatin1String("yolo")
        && detector != QLatin1String("rfdetr") && detector != QLatin1String("face"))
        return refuse(QStringLiteral("解析方法を選んでください"));
    detections.clear();
    emit changed();
    extraRequest = QJsonObject{{"detector", custom ? QStringLiteral("yolo") : detector}};
    if (custom)
        extraRequest.insert(QStringLiteral("model"), detector);
    const bool started = begin(source, startSeconds, endSeconds, {0, 0, 1, 1}, QStringLiteral("detectframe"), true,
                               backend, deviceId, -1, 0.08);
    extraRequest = {};
    return started;
}

// Analyses a clip from its start over its whole picture, on the automatically chosen device.
// Failures found here are returned through error for the caller to show; a refusal by begin has
// already been shown, so error is then empty.
bool TrackingController::beginOnClip(const QString& source, const QString& wholeMethod, const QString& wholeMode,
                                     QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (running)
        return fail(QString::fromUtf8(trackingmessages::kOtherAnalysisRunning));
    if (!available())
        return fail(QString::fromUtf8(refusals::kNoAnalysisEngine));
    const QVariantMap snapshot = snapshotOf(services, source);
    if (snapshot.isEmpty())
        return fail(QStringLiteral(
            "解析する動画クリップを選択してください（追従中・時間カーブ使用中・ロック中の動画は対象外です）"));
    const double fps = snapshot.value("fps").toDouble();
    const double start = double(snapshot.value(ClipView::kStart).toLongLong());
    const double duration = double(snapshot.value(ClipView::kDuration).toLongLong());
    const double startSeconds = start / fps;
    // Long clips are cut to what begin accepts. At 30 fps the limit is 600 seconds, or 18000
    // frames; at 120 fps it is 35999 / 120, about 299.99 seconds, one frame below the frame limit.
    const double endSeconds = std::min((start + duration) / fps, startSeconds + std::min(600.0, 35999.0 / fps));
    // applyResult reads mode when the run ends, so it must outlive this call, and it is taken back
    // if the run does not start.
    mode = wholeMode;
    if (!begin(source, startSeconds, endSeconds, {0, 0, 1, 1}, wholeMethod, true, QStringLiteral("auto"), -1, -1,
               0.08)) {
        mode.clear();
        if (error)
            error->clear();
        return false;
    }
    return true;
}

bool TrackingController::beginReframeFaces(const QString& source)
{
    QString error;
    const bool started = beginOnClip(source, QStringLiteral("faces"), QStringLiteral("reframe"), &error);
    // An empty error means begin has already told the user, so nothing is shown twice.
    if (!started && !error.isEmpty())
        session->notify(error);
    return started;
}

// The clip and method appear while a run is active; afterwards lastResult carries them and stays
// until the next run finishes.
QJsonObject TrackingController::automationState() const
{
    QJsonObject state{{"busy", running}, {"progress", runProgress}, {"status", statusText}, {"available", available()}};
    if (running) {
        state.insert(QStringLiteral("clipId"), clipId);
        state.insert(QStringLiteral("method"), method);
    }
    if (!lastResult.isEmpty())
        state.insert(QStringLiteral("lastResult"), lastResult);
    return state;
}

// Returns an empty string when started, otherwise a fixed code. The first three conditions are
// tested here to get codes of their own; each later refusal by begin becomes "invalid_range", with
// the specific message going to the user.
QString TrackingController::requestFaceMosaic(const QString& id, double from, double to)
{
    if (running)
        return QStringLiteral("analysis_busy");
    if (!available())
        return QStringLiteral("analysis_unavailable");
    if (snapshotOf(services, id).isEmpty())
        return QStringLiteral("not_video");
    mode.clear();
    return begin(id, from, to, {0, 0, 1, 1}, QStringLiteral("faces"), true, QStringLiteral("cpu"), -1, -1, 0.08)
               ? QString()
               : QStringLiteral("invalid_range");
}

// Empty on success. Otherwise it is the message just shown, or "failed" when begin has shown its
// own.
QString TrackingController::requestMatte(const QString& id)
{
    QString error;
    if (beginOnClip(id, QStringLiteral("matte"), QStringLiteral("matte"), &error))
        return {};
    if (error.isEmpty())
        return QStringLiteral("failed");
    session->notify(error);
    return error;
}

// ------------------------------------------------------------ the worker process

void TrackingController::launch(const QString& program, const QStringList& arguments)
{
    // No group is known until workerStarted has confirmed the new one; a number left from the last
    // run might by now belong to something else.
    group = 0;
    // The worker's files are the request folder's; it inherits no folder of the editor's.
    process.setWorkingDirectory(requestDir->path());
    process.start(program, arguments, QIODevice::ReadWrite);
}

void TrackingController::workerStarted()
{
    const long long pid = process.processId();
    // The child modifier set the group up before the worker ran a line; a
    // worker outside a group of its own could not be ended with what it starts.
    if (!platform::leadsOwnGroup(pid)) {
        // Killing the worker leads to processFinished, which shows this text. The group stays 0,
        // so nothing tries to end a group that this worker does not lead.
        errorText = QStringLiteral("解析プロセスの管理を開始できませんでした");
        process.kill();
        return;
    }
    group = pid;
}

void TrackingController::workerFailed(QProcess::ProcessError error)
{
    // No finished signal comes for a worker that never started.
    if (error != QProcess::FailedToStart || !running)
        return;
    errorText = QStringLiteral("解析エンジンを起動できませんでした");
    // Takes the normal ending, so the temporary folder, the state and the message are handled in
    // one place.
    processFinished(-1, QProcess::CrashExit);
}

// Output arrives in arbitrary pieces, so bytes are collected and handled line by line; a partial
// line waits for the rest. Each line is a JSON object, and one that does not parse reads as an
// empty object and changes nothing.
void TrackingController::readProgress()
{
    outputBuffer += process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = outputBuffer.indexOf('\n')) >= 0 || outputBuffer.size() > kMaxProgressLineBytes) {
        // Stops both for a finished line that is too long and for a buffer past the limit with no
        // line end: 1048577 bytes without one end the job, while a line of 300 bytes passes.
        if (end < 0 || end > kMaxProgressLineBytes) {
            // Nothing more is read from this worker; its end shows the failure.
            outputBuffer.clear();
            process.closeReadChannel(QProcess::StandardOutput);
            terminateJob();
            return;
        }
        const QByteArray line = outputBuffer.left(end);
        outputBuffer.remove(0, end + 1);
        const QJsonObject item = QJsonDocument::fromJson(line).object();
        // Kept until the end; processFinished shows it if the worker exits with an error or
        // crashes.
        if (item.contains("error"))
            errorText = json::readText(item.value("error"));
        if (item.contains("stage")) {
            // Remembers the device of each stage, so a later line about one stage does not drop
            // the others from the label. A stage "detect" on "gpu" reads "detect: GPU".
            stageBackends.insert(json::readText(item.value("stage")), json::readText(item.value("backend")));
            QStringList parts;
            for (auto it = stageBackends.constBegin(); it != stageBackends.constEnd(); ++it)
                parts << it.key() + QStringLiteral(": ") + it.value().toUpper();
            deviceLabel = parts.join(QStringLiteral(" / "));
        }
        if (item.contains("backend")) {
            // A line without a stage that reports the CPU replaces the device name chosen in
            // begin, so the status shows where the work really runs.
            if (!item.contains("stage") && item.value("backend").toString() == QLatin1String("cpu"))
                deviceLabel = QStringLiteral("CPU");
            const QString sentence = json::readText(item.value("status"));
            statusText = sentence + QStringLiteral(" · ") + deviceLabel;
            // A fallback is also shown as a notification, because the next progress line
            // overwrites the status text.
            if (item.value("fallback").toBool())
                session->notify(sentence);
            emit changed();
        }
        if (item.contains("progress")) {
            runProgress = json::readNumber(item.value("progress"), 0);
            QString detail;
            // Which counter a line carries decides the wording: found for detection and scans,
            // removed for removals, faces for face analysis, and otherwise the number of lost
            // frames.
            if (item.contains("found"))
                detail = (method == QLatin1String("detectframe") ? QStringLiteral("候補 %1")
                                                                 : QStringLiteral("見つけた種類 %1"))
                             .arg(readInteger(item.value("found")));
            else if (item.contains("removed"))
                detail = QStringLiteral("消去 %1 ・未検出 %2")
                             .arg(readInteger(item.value("removed")))
                             .arg(readInteger(item.value("lost")));
            else if (item.contains("faces"))
                detail = QStringLiteral("顔の候補 %1件").arg(readInteger(item.value("faces")));
            else
                detail = QStringLiteral("見失い %1").arg(readInteger(item.value("lost")));
            statusText = QStringLiteral("%1 · %2 / %3 フレーム ・ %4 ・ %5秒経過")
                             .arg(deviceLabel)
                             .arg(readInteger(item.value("frame")))
                             .arg(readInteger(item.value("count")))
                             .arg(detail)
                             .arg(elapsed.elapsed() / 1000);
            emit changed();
        }
    }
}

// Asks first and forces later: an empty file appears at the path the request gave as "cancel", and
// if the run is still going after the grace period the timer ends the job. A second call does
// nothing, and running stays true until processFinished.
void TrackingController::cancel()
{
    if (!running || cancelRequested)
        return;
    cancelRequested = true;
    if (requestDir) {
        QFile file(requestDir->filePath(QStringLiteral("cancel")));
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    statusText = QStringLiteral("解析を中止しています…");
    emit changed();
    // The run number is captured by value. Without that comparison, a timer from a cancelled run
    // could end a newer run that is itself being cancelled, cutting its grace period short.
    QTimer::singleShot(setup.cancelGraceMs, this, [this, run = runNumber] {
        if (running && cancelRequested && run == runNumber)
            terminateJob();
    });
}

// Ends the group first, which reaches the processes the worker started, and then kills the worker
// itself in case no group was found. State is not reset here; that is left to processFinished.
void TrackingController::terminateJob()
{
    long long leader = group;
    // A worker whose start has not been reported yet may already be running.
    if (leader <= 0 && process.state() == QProcess::Running && platform::leadsOwnGroup(process.processId()))
        leader = process.processId();
    if (leader > 0)
        platform::endChildGroup(nullptr, leader, 0);
    if (process.state() != QProcess::NotRunning)
        process.kill();
}

// Does nothing while a scan is running, since its folder is still being written. The pictures go
// together with the list that links to them.
void TrackingController::clearScan()
{
    if ((running && method == QLatin1String("scanobjects")) || categories.isEmpty())
        return;
    categories.clear();
    scanDir.reset();
    emit changed();
}

// Refused during a detection run, and silent when there is nothing to clear, so changed is not
// emitted needlessly.
void TrackingController::clearDetections()
{
    if ((running && method == QLatin1String("detectframe")) || detections.isEmpty())
        return;
    detections.clear();
    emit changed();
}

// ------------------------------------------------------------ results

void TrackingController::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The end of a run is handled once; a finish that arrives when no run is active is ignored.
    if (!running)
        return;
    // Collects output that arrived together with the exit, where the worker's last error line may
    // be.
    readProgress();
    running = false;
    // Whatever the worker left running in its group goes with it.
    if (group > 0)
        platform::endChildGroup(nullptr, group, 0);
    group = 0;
    const QString errors = QString::fromUtf8(process.readAllStandardError());

    Outcome outcome;
    // Cancellation is tested first, because a cancelled worker may also exit with an error or be
    // killed, and that should not be reported as a failure.
    if (cancelRequested) {
        outcome.message = QStringLiteral("解析を中止しました（編集内容は変更していません）");
    } else if (exitCode != 0 || exitStatus == QProcess::CrashExit) {
        // Prefers the worker's own message and otherwise adds the last 400 characters of its error
        // output, where the final lines are.
        outcome.message = !errorText.isEmpty()
                              ? errorText
                              : QStringLiteral("解析に失敗しました。エンジンまたは動画ファイルを確認してください。 ")
                                    + errors.right(400);
    } else if (!sameSnapshot(sourceSnapshot, snapshotOf(services, clipId))) {
        outcome.message = QStringLiteral(
            "解析中に元動画・シーケンスが変更されたため、結果は適用していません。もう一度解析してください。");
    } else {
        QByteArray result;
        if (!requestDir
            || !platform::readInputFile(requestDir->filePath(QStringLiteral("result.json")), kMaxResultBytes, &result))
            outcome.message = QStringLiteral("解析結果を読み込めません");
        else
            outcome = applyResult(QJsonDocument::fromJson(result).object());
    }
    const QString& message = outcome.message;
    const bool ok = outcome.ok;
    const int count = outcome.count;

    lastResult = QJsonObject{{"clipId", clipId},
                             {"method", method},
                             {"ok", ok},
                             {"cancelled", cancelRequested},
                             {"message", message},
                             {"finishedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    // A count of 0 is recorded, which tells a run that found nothing from one that has no count to
    // give.
    if (count >= 0) {
        const char* key = method == QLatin1String("scanobjects")   ? "categories"
                          : method == QLatin1String("detectframe") ? "detections"
                                                                   : "faces";
        lastResult.insert(QLatin1String(key), count);
    }
    // The code names the method and how it ended: "faces" with exit code 3 becomes "faces_exit_3",
    // a crash gives "faces_crash", and a clean exit whose result was not applied gives just
    // "faces". Cancelled runs are not reported.
    if (!ok && !cancelRequested && count < 0) {
        QString code = method;
        if (exitStatus == QProcess::CrashExit)
            code += QStringLiteral("_crash");
        else if (exitCode != 0)
            code += QStringLiteral("_exit_%1").arg(exitCode);
        platform::reportDiagnostic(QStringLiteral("studio_tracking"), QStringLiteral("operation"), code, message, 0);
    }
    // No clip refers to the output of a run that was not applied, whether cancelled, failed or
    // outdated, so it is deleted.
    if (!ok && (method == QLatin1String("matte") || method == QLatin1String("objectmatte")))
        QFile::remove(matteOutput);
    if (method == QLatin1String("remove")) {
        if (!ok)
            QFile::remove(removalOutput);
        // The part file, named after the whole output name as in "a.mkv.part.mkv", goes after a
        // success too; the finished video then stays because the document uses it.
        QFile::remove(removalOutput + QStringLiteral(".part.mkv"));
    }
    // Cleared after applyResult, which needs mode to tell reframing from mosaics.
    mode.clear();
    requestDir.reset();
    statusText = message;
    session->notify(message);
    // Sent when the document was changed, not for scans, frame detection or a face run that found
    // nothing.
    if (outcome.applied)
        emit completed(clipId);
    emit changed();
}

QString TrackingController::previewUrl(const QString& path) const
{
    if (path.isEmpty() || !scanDir)
        return {};
    // Links resolved and letters compared as they are: only a picture that
    // really lies inside the scan folder is shown.
    const QString folder = QFileInfo(scanDir->path()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // The slash matters: without it, a folder "/tmp/scan1" would also accept "/tmp/scan10/a.png".
    // A file that does not exist has an empty canonical path and is refused as well.
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + u'/'))
        return {};
    return QUrl::fromLocalFile(file).toString();
}

// Handles the result by the method that was started, not by what the result claims. ok means the
// run succeeded and applied means the document changed; scans and detections set the first alone,
// because they just fill lists for the user to pick from.
TrackingController::Outcome TrackingController::applyResult(const QJsonObject& result)
{
    Outcome outcome;
    QString& message = outcome.message;
    bool& ok = outcome.ok;
    int& count = outcome.count;
    if (method == QLatin1String("detectframe")) {
        for (const QJsonValue& value : json::readList(result.value("detections"))) {
            const QJsonObject entry = value.toObject();
            const QJsonArray box = json::readList(entry.value("box"));
            // A malformed candidate is skipped and the rest are kept. Elements that are not
            // numbers read as -1 and fail the range test, and a box of zero width or height, such
            // as 0.2, 0.3, 0.1, 0, is dropped too.
            if (box.size() != 4)
                continue;
            QVariantList numbers;
            bool fits = true;
            for (const QJsonValue& element : box) {
                const double number = json::readNumber(element, -1);
                fits = fits && std::isfinite(number) && number >= 0 && number <= 1;
                numbers << number;
            }
            if (!fits || numbers[2].toDouble() <= 0 || numbers[3].toDouble() <= 0)
                continue;
            detections << QVariantMap{{"box", numbers},
                                      {"classId", readInteger(entry.value("classId"))},
                                      {"score", json::readNumber(entry.value("score"), 0)}};
        }
        count = int(detections.size());
        ok = true;
        message = count >= 1 ? QStringLiteral("開始位置の映像で%1件見つかりました。追跡する対象をクリックしてください")
                                   .arg(count)
                             : QStringLiteral("開始位置の映像で対象を検出できませんでした。開始時刻を変えるか、"
                                              "映像をドラッグして囲んでください");
        return outcome;
    }
    if (method == QLatin1String("scanobjects")) {
        const QJsonObject previews = json::readObject(result.value("previews"));
        for (const QJsonValue& value : json::readList(result.value("categories"))) {
            const QJsonObject entry = value.toObject();
            const int classId = readInteger(entry.value("classId"));
            // scanObjects emptied the list before the run. Previews are looked up by the class id
            // written as text, and a missing one gives an empty link.
            categories << QVariantMap{
                {"classId", classId},
                {"count", readInteger(entry.value("count"))},
                {"frames", readInteger(entry.value("frames"))},
                {"preview", previewUrl(json::readText(previews.value(QString::number(classId))))}};
        }
        count = int(categories.size());
        ok = true;
        const int frames = readInteger(result.value("frames"));
        message = count >= 1
                      ? QStringLiteral("範囲内の%1フレームで%2種類見つかりました。消したい種類を選んでください")
                            .arg(frames)
                            .arg(count)
                      : QStringLiteral("範囲内の%1フレームで、消せる物は見つかりませんでした").arg(frames);
        return outcome;
    }
    if (method == QLatin1String("remove")) {
        // The path is compared before the service is called, so a result naming another file does
        // not reach the document. Held frames count as removed in the message.
        if (namesRequestedFile(result, removalOutput) && services.addRemoval && services.addRemoval(clipId, result)) {
            message = QStringLiteral("物体消去が完了しました（消去 %1 / 未検出 %2 フレーム）。再生して仕上がりを確認して"
                                     "ください。右クリックから解除・Ctrl+Zで元に戻せます。")
                          .arg(readInteger(result.value("removed")) + readInteger(result.value("held")))
                          .arg(readInteger(result.value("lost")));
            ok = true;
            outcome.applied = true;
        } else {
            message = QStringLiteral("消去動画を適用できませんでした");
        }
        return outcome;
    }
    if (method == QLatin1String("matte") || method == QLatin1String("objectmatte")) {
        // The requested path is passed on, not the text from the result. Missing times read as 0,
        // which makes an empty range.
        if (namesRequestedFile(result, matteOutput) && services.addMatte
            && services.addMatte(clipId, matteOutput, json::readNumber(result.value("sourceStart"), 0),
                                 json::readNumber(result.value("sourceEnd"), 0),
                                 json::readNumber(result.value("fps"), 0))) {
            message = method == QLatin1String("objectmatte")
                          ? QStringLiteral("物体マスクを作成しました（見失い %1 フレーム）。インスペクターの「カラー / FX」"
                                           "で、その物だけ・背景だけを選べます。")
                                .arg(readInteger(result.value("lost")))
                          : QStringLiteral("人物マスクを作成しました。インスペクターの「カラー / FX」で、人物だけ・背景"
                                           "だけを選べます。");
            ok = true;
            outcome.applied = true;
        } else {
            message = QStringLiteral("人物マスクを保存できませんでした");
        }
        return outcome;
    }
    if (method == QLatin1String("faces")) {
        const QJsonArray tracks = json::readList(result.value("tracks"));
        const bool reframe = mode == QLatin1String("reframe");
        // Finding no face is a successful run with a count of 0; nothing is stored, so applied
        // stays unset.
        if (tracks.isEmpty()) {
            count = 0;
            ok = true;
            message = reframe ? QStringLiteral("顔が見つかりませんでした。中央で切り抜きます。")
                              : QStringLiteral("顔が見つかりませんでした。正面に近い顔が映っている範囲で実行するか、"
                                               "「顔を囲んで追跡」をお試しください。");
            return outcome;
        }
        // The last argument asks for a mosaic on each face. Reframing needs the tracks alone, so
        // it passes false.
        const QStringList ids = services.addMotionTracks
                                    ? services.addMotionTracks(clipId, tracks, QStringLiteral("顔"), !reframe)
                                    : QStringList();
        if (ids.isEmpty()) {
            message = reframe ? QStringLiteral("解析結果を保存できませんでした（1クリップの解析結果は16件まで）。")
                              : QStringLiteral("解析結果を保存できませんでした。1クリップの解析結果は16件、モザイクは8か所"
                                               "までです。範囲を短くして再実行してください。");
            return outcome;
        }
        count = int(ids.size());
        ok = true;
        outcome.applied = true;
        if (reframe) {
            message = QStringLiteral("顔を%1件解析しました。縦型にするとき、顔を追って切り抜きます。").arg(count);
            return outcome;
        }
        message = QStringLiteral("顔を%1件検出し、モザイクを付けました。").arg(count);
        // Faces the worker reported beyond those in its track list are mentioned, so the user
        // knows some are left without a mosaic.
        const int extra = readInteger(result.value("extraFaces"));
        if (extra >= 1)
            message += QStringLiteral("ほかに%1件の顔は上限（8件）を超えたため付けていません。範囲を分けて実行してくださ"
                                      "い。")
                           .arg(extra);
        message += QStringLiteral("右クリック「モザイク・ぼかし…」で種類や大きさを調整できます。");
        return outcome;
    }
    // The remaining methods give a single track, and the whole result object is stored as that
    // track.
    if (services.addMotionTrack && services.addMotionTrack(clipId, result)) {
        message = QStringLiteral("解析完了。見失い %1 フレーム。追従させる字幕・素材の右クリックから「追従を設定」を"
                                 "選んでください。")
                      .arg(readInteger(result.value("lost")));
        ok = true;
        outcome.applied = true;
    } else {
        message = QStringLiteral("解析結果を保存できませんでした。トラックのロックや保存上限を確認してください。");
    }
    return outcome;
}

} // namespace Studio
