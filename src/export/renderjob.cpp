/*
 * Carries out one export job from its folder and reports through the job's status. A Worker checks
 * the request, the document, the output path and the files used, then takes the audio-only or the
 * video path. The video path mixes the sound, draws frames in an off-screen Qt Quick scene and
 * passes them to EncoderFeed, whose thread writes them to an ffmpeg process. Output goes to a
 * partial path first and gets its requested name by a rename at the end, after the loudness
 * measurement where there is sound to measure. Cancelling is polled between steps.
 */
#include "export/renderjob.h"

#include "document/assetview.h"
#include "document/deliverysettings.h"
#include "document/documentview.h"
#include "document/lookups.h"
#include "document/lutpath.h"
#include "document/refusals.h"
#include "document/renderdocument.h"
#include "document/validate.h"
#include "export/encoderarguments.h"
#include "export/jobfolder.h"
#include "export/jobprocess.h"
#include "export/loudness.h"
#include "export/sampleaccumulator.h"
#include "media/cubelut.h"
#include "media/frameprovider.h"
#include "media/lutprovider.h"
#include "media/mediastore.h"
#include "media/tools.h"
#include "platform/inputpipe.h"
#include "platform/offscreenrenderer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Studio {
namespace {

// 16777216 bytes. A 1920x1080 frame of 8 bits takes 8294400, so two fit (16588800) and the third
// push waits until one is written.
constexpr qint64 kBacklogLimit = 16 * 1024 * 1024;
// Thirty minutes, passed to the ffmpeg run that saves an audio-only file.
constexpr int kLongRunMs = 1800000;

QString cancelled()
{
    return QString::fromUtf16(jobCancelledText);
}

// Removes the audio intermediates however the worker leaves.
struct AudioFilesGuard {
    QString folder;
    ~AudioFilesGuard() { removeJobAudioFiles(folder); }
};

// The job's last status, naming what the loudness still misses.
QString withMiss(const QString& done, const QString& miss)
{
    return miss.isEmpty() ? done : done + QStringLiteral(" · ") + miss;
}

// An image sequence's partial output is a folder, every other format's a single file.
void removePartial(const QString& partial, bool folder)
{
    if (folder)
        removeFolderTree(partial);
    else
        QFile::remove(partial);
}

// What the finish watches to tell a working encoder from a stuck one: the
// partial output's size and modification time.
QPair<qint64, QDateTime> partialSignature(const QString& partial)
{
    // Built anew at each call because QFileInfo caches what it has read. A file that is not there
    // yet has size 0, so its first bytes count as a change.
    const QFileInfo info(partial);
    return {info.size(), info.lastModified()};
}

// Feeds the encoder from a thread of its own, so that the frame loop draws
// the next frame while the encoder takes this one: frames wait in a queue of
// about kBacklogLimit bytes, and their last conversion (rows turned upright,
// half-floats to 16-bit) happens on that thread too.
class EncoderFeed
{
public:
    EncoderFeed(platform::InputPipe& pipe, const QSize& size, bool sixteenBit, bool yUp)
        : pipe(pipe)
        , size(size)
        , sixteenBit(sixteenBit)
        , yUp(yUp)
        , thread([this] { run(); })
    {
    }
    ~EncoderFeed() { stop(); }

    // Ok means queued, not written: a write that fails later shows in a following push or in
    // finish. After Stuck the frame is still in the queue, and the caller is expected to give up
    // with stop.
    enum class Push { Ok, Failed, Stuck };
    // Queues a frame (raw: as read back, else ready for the encoder) and waits
    // while the queue holds more than its limit; a wait of timeoutMs without
    // progress is Stuck. *waitedMs receives the longest single wait.
    Push push(QByteArray bytes, bool raw, int timeoutMs, qint64* waitedMs)
    {
        return push(Frame{std::move(bytes), raw, {}}, timeoutMs, waitedMs);
    }
    // Queues an opaque picture of the frame's size (QImage::Format_RGB32) that
    // is the frame as it would draw.
    Push push(QImage picture, int timeoutMs, qint64* waitedMs)
    {
        return push(Frame{{}, false, std::move(picture)}, timeoutMs, waitedMs);
    }
    // Includes the frame being written at the moment, since run subtracts it after the write.
    qint64 backlog()
    {
        std::lock_guard lock(mutex);
        return queued;
    }
    // Waits until every queued frame is written, then closes the encoder's
    // input. False when a write failed.
    bool finish()
    {
        {
            // The flag is set under the lock so that the thread cannot miss it between testing its
            // condition and going to sleep.
            std::lock_guard lock(mutex);
            ending = true;
            wake.notify_all();
        }
        // finish can run more than once, as when the destructor's stop follows it; by then the
        // thread has been joined already.
        if (thread.joinable())
            thread.join();
        pipe.close();
        // Read without the lock: the thread that sets it has ended by now.
        return !failed;
    }
    // Gives up on the queue at once; writes under way end within a moment.
    void stop()
    {
        // Set before finish, so that the thread leaves the queue as it is instead of draining it.
        // The same flag is handed to the pipe's writes.
        cancelled = true;
        finish();
    }

private:
    struct Frame {
        QByteArray bytes;
        bool raw;
        QImage picture;
        qsizetype size() const { return picture.isNull() ? bytes.size() : picture.sizeInBytes(); }
    };

    Push push(Frame frame, int timeoutMs, qint64* waitedMs)
    {
        std::unique_lock lock(mutex);
        if (failed)
            return Push::Failed;
        // The frame is queued before the limit is looked at, so one larger than the whole limit
        // still goes through; its push then returns once it has been written. At 3840x2160 with 8
        // bytes a pixel that is 66355200 bytes.
        queued += frame.size();
        frames.push_back(std::move(frame));
        wake.notify_all();
        *waitedMs = 0;
        while (queued > kBacklogLimit && !failed) {
            QElapsedTimer wait;
            wait.start();
            const qint64 before = queued;
            // The time limit starts again whenever a frame leaves the queue. A slow encoder is
            // therefore not Stuck as long as it finishes one frame within timeoutMs, even if the
            // push as a whole takes longer.
            const bool moved = taken.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                              [&] { return queued < before || failed; });
            *waitedMs = std::max(*waitedMs, wait.elapsed());
            if (!moved)
                return Push::Stuck;
        }
        return failed ? Push::Failed : Push::Ok;
    }

    void run()
    {
        for (;;) {
            Frame next;
            {
                std::unique_lock lock(mutex);
                // Ending alone lets the loop go on until the queue is empty; cancelling leaves at
                // once with frames still waiting.
                wake.wait(lock, [this] { return !frames.empty() || ending || cancelled; });
                if (cancelled || frames.empty())
                    return;
                next = std::move(frames.front());
                frames.pop_front();
            }
            const qsizetype bytes = next.size();
            // Written without the lock, so that the frame loop can queue the next frame meanwhile.
            // The bytes stay counted in queued until the write is over, which keeps the limit true
            // to the memory held.
            const bool written = write(next);
            std::lock_guard lock(mutex);
            queued -= bytes;
            failed = failed || !written;
            taken.notify_all();
            if (failed)
                return;
        }
    }

    bool write(const Frame& next)
    {
        if (!next.picture.isNull())
            return writePicture(next.picture);
        // Passed on as they are: frames the accumulator has resolved, and 8-bit read-backs that
        // already have their top row first.
        if (!next.raw || (!sixteenBit && !yUp))
            return pipe.write(next.bytes, cancelled);
        if (sixteenBit) {
            const QByteArray converted = encoderFrame(next.bytes, size, sixteenBit, yUp);
            return !converted.isEmpty() && pipe.write(converted, cancelled);
        }
        // Bottom row first in the readback: written upright row by row, with no copy.
        const qsizetype rowBytes = qsizetype(size.width()) * 4;
        // The row pointers below are computed from the frame size, so a buffer of another length
        // would be read out of bounds.
        if (next.bytes.size() != rowBytes * size.height())
            return false;
        std::vector<const char*> rows(size_t(size.height()));
        std::vector<qsizetype> sizes(rows.size(), rowBytes);
        // With 1080 rows, entry 0 points at row 1079 of the buffer and entry 1079 at row 0.
        for (int r = 0; r < size.height(); ++r)
            rows[size_t(r)] = next.bytes.constData() + qsizetype(size.height() - 1 - r) * rowBytes;
        return pipe.write(rows.data(), sizes.data(), int(rows.size()), cancelled);
    }

    // The picture's 0xffRRGGBB words as the RGBA bytes a read-back gives, a
    // band of rows at a time through one small buffer.
    bool writePicture(const QImage& picture)
    {
        // The loops below read 32-bit words over the encoder's frame size, so any other format or
        // size is refused. QImage stores its top row first, which is why yUp plays no part here.
        if (picture.size() != size || picture.format() != QImage::Format_RGB32)
            return false;
        constexpr int kBandRows = 16;
        const int width = size.width();
        band.resize(qsizetype(width) * kBandRows);
        for (int top = 0; top < size.height(); top += kBandRows) {
            // The last band may be shorter: 1080 rows make 67 bands of 16 and one of 8.
            const int rows = std::min(kBandRows, size.height() - top);
            quint32* out = band.data();
            for (int r = 0; r < rows; ++r) {
                const auto* in = reinterpret_cast<const quint32*>(picture.constScanLine(top + r));
                for (int x = 0; x < width; ++x) {
                    // Red and blue change places: 0xff112233 becomes 0xff332211, which
                    // little-endian memory holds as the bytes 11 22 33 ff, that is R, G, B, A.
                    const quint32 p = in[x];
                    *out++ = qToLittleEndian(0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu));
                }
            }
            const char* piece = reinterpret_cast<const char*>(band.data());
            const qsizetype bytes = qsizetype(rows) * width * 4;
            if (!pipe.write(&piece, &bytes, 1, cancelled))
                return false;
        }
        return true;
    }

    platform::InputPipe& pipe;
    const QSize size;
    const bool sixteenBit;
    const bool yUp;
    // Guards frames, queued, ending and failed. The band belongs to the feed's thread alone, and
    // cancelled is atomic because writes look at it without the lock.
    std::mutex mutex;
    // Wakes the feed's thread for a new frame or the end; taken wakes a push waiting for room.
    std::condition_variable wake;
    std::condition_variable taken;
    std::deque<Frame> frames;
    std::vector<quint32> band;
    qint64 queued = 0;
    bool ending = false;
    bool failed = false;
    std::atomic<bool> cancelled{false};
    // Has to stay the last member: members are initialised in this order, and the thread uses the
    // others as soon as it starts.
    std::thread thread;
};

// The frame as one opaque picture when the scene finds its composite is
// exactly one layer's picture drawn texel for texel over the whole canvas:
// that draw reproduces the picture, so it needs no drawing. Null when the
// frame has to be drawn.
QImage wholeCanvasPicture(QObject* scene, QQuickImageProvider* frames, const QSize& size)
{
    QVariant source;
    // The scene answers with the picture's image URL. Anything that does not start with the frame
    // provider's prefix, an empty answer included, means the frame has to be drawn.
    if (!QMetaObject::invokeMethod(scene, "wholeCanvasPicture", Q_RETURN_ARG(QVariant, source)))
        return {};
    const QString url = source.toString();
    const QLatin1String prefix("image://frames/");
    if (!url.startsWith(prefix))
        return {};
    // The picture the layer has just loaded, from the store's cache.
    QImage picture = frames->requestImage(url.mid(prefix.size()), nullptr, QSize());
    // Only a picture without alpha covers what lies below it exactly.
    if (picture.format() != QImage::Format_RGB32 || picture.size() != size)
        return {};
    return picture;
}

// One run over one job folder. run fills request and ffmpeg before it calls an export method, and
// both of those rely on them. The services are held by reference and have to outlive the worker.
class Worker
{
public:
    Worker(const QString& folder, const RenderWorkerServices& services)
        : folder(folder)
        , services(services)
    {
    }

    int run();

private:
    void write(double progress, const QString& message, bool done, bool ok)
    {
        writeJobStatus(folder, progress, message, done, ok);
        if (services.statusWritten)
            services.statusWritten(progress, message, done, ok);
    }
    // The final status of a failed job: done without ok. It returns the exit value 1, so that
    // callers can write "return fail(...)".
    int fail(const QString& message)
    {
        write(0, message, true, false);
        return 1;
    }
    void status(double progress, const QString& message) { write(progress, message, false, false); }

    QString checkFiles() const;
    int exportAudio();
    int exportVideo();

    const QString folder;
    const RenderWorkerServices& services;
    RenderRequest request;
    QString ffmpeg;
};

int Worker::run()
{
    if (!readRenderRequest(folder, &request))
        return fail(QStringLiteral("ジョブを読み込めません"));

    QString error;
    if (!validateDocument(request.project, &error))
        return fail(error);
    // exists follows links and says no for one whose target is gone, so links are tested
    // separately. Both are looked at again just before the rename, as the render may take long.
    if (QFileInfo::exists(request.output) || QFileInfo(request.output).isSymLink())
        return fail(QStringLiteral("出力先に既存ファイルがあります"));
    ffmpeg = ffmpegPath();
    if (ffmpeg.isEmpty())
        return fail(QStringLiteral("FFmpegがありません"));
    error = checkFiles();
    if (!error.isEmpty())
        return fail(error);

    return isAudioOnlyFormat(request.format) ? exportAudio() : exportVideo();
}

// The first missing file the render needs: a used asset's media, or a LUT
// that a visited clip grades with and the .cube reader refuses.
QString Worker::checkFiles() const
{
    // Filled by usedAssets along with the asset ids. Entries that the render does not use may
    // point at missing files without stopping the job.
    QSet<QString> lutIds;
    const QSet<QString> used = usedAssets(request.project, &lutIds);
    const QJsonArray assets = DocumentView(request.project).assets();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString path = AssetView(asset).path();
        if (used.contains(AssetView(asset).id()) && !QFileInfo::exists(path))
            return QString::fromUtf8(refusals::kAssetMissing) + path;
    }
    const QJsonArray luts = DocumentView(request.project).luts();
    for (const QJsonValue& value : luts) {
        const QJsonObject lut = value.toObject();
        if (!lutIds.contains(lut.value("id").toString()))
            continue;
        const QString path = lut.value("path").toString();
        // Read in full just to learn whether the reader accepts the file; the values are dropped.
        CubeLut table;
        if (!readCubeLut(path, table))
            return QStringLiteral("LUTファイルを読み込めません: ") + path;
    }
    return {};
}

int Worker::exportAudio()
{
    status(0.05, QStringLiteral("音声をミックスしています"));
    QString mix;
    QString error;
    if (!renderJobAudio(request.project, folder, &mix, &error, request.loudnorm))
        return fail(error);
    // An audio-only export with nothing to mix is an error, whereas the video path goes on with an
    // empty mix path.
    if (mix.isEmpty())
        return fail(QStringLiteral("書き出す音声がありません"));
    if (isJobCancelled(folder))
        return fail(cancelled());

    const QString partial = partialOutputPath(request.output, folder, request.format);
    status(0.8, QStringLiteral("音声ファイルを保存しています"));
    DeliverySound sound;
    sound.mixPath = mix;
    // WAV takes the mix's samples without encoding them again; "-rf64 auto" lets the file switch
    // to RF64 when it grows beyond what a WAV header can hold.
    if (request.format == QLatin1String("wav"))
        sound.codec = QStringList{"-c:a", "copy", "-rf64", "auto"};
    else
        sound.codec = lossySoundArguments();
    // With "-n" ffmpeg refuses to overwrite a file already at the partial path.
    const QStringList arguments = QStringList{"-v", "error", "-n", "-i", mix} + sound.codec + QStringList{partial};
    auto failRemoving = [&](const QString& message) {
        QFile::remove(partial);
        return fail(message);
    };
    if (!runJobProcess(ffmpeg, arguments, folder, &error, kLongRunMs))
        return failRemoving(error);
    if (isJobCancelled(folder))
        return failRemoving(cancelled());
    QString miss;
    // Measured under the partial name, so a failure or a cancel here still leaves the requested
    // name unused.
    if (!remeasureLoudnessReport(partial, folder, &error, sound, &miss))
        return failRemoving(error);
    if (isJobCancelled(folder))
        return failRemoving(cancelled());
    // Here a failed rename removes the partial file; the video path keeps its own.
    if (QFileInfo::exists(request.output) || !QFile::rename(partial, request.output))
        return failRemoving(QStringLiteral("出力先に保存できません（同名ファイルまたは権限を確認してください）"));
    write(1, withMiss(QStringLiteral("音声の書き出し完了"), miss), true, true);
    return 0;
}

// Runs in a fixed order: sound, project, scene, encoder, frames, finish, loudness, rename. Up to
// the encoder's start a failure returns at once. From the frame loop on, failures are collected in
// error, so that they all pass through the same stopping, clean-up and release of the scene.
int Worker::exportVideo()
{
    const QString format = request.format;
    const bool mastering = isMasteringFormat(format);
    const bool png = format == QLatin1String("png");
    // The requested depth counts for mastering formats alone: 10 bits there draw into a 16-bit
    // target, while any other format stays at 8.
    const bool sixteenBit = mastering && request.depth > 8;

    status(0, mastering ? QStringLiteral("書き出し形式を準備しています") : QStringLiteral("GPUエンコーダーを確認しています"));
    QString encoderName;
    if (format == QLatin1String("dnxhr"))
        encoderName = QStringLiteral("dnxhd");
    else if (png)
        encoderName = QStringLiteral("png");
    else if (format == QLatin1String("prores") || format == QLatin1String("prores4444"))
        encoderName = QStringLiteral("prores_ks");
    else
        encoderName = chooseVideoEncoder(request.encoder, folder);
    if (encoderName.isEmpty())
        return fail(QStringLiteral("指定したエンコーダーを利用できません"));

    status(0.01, QStringLiteral("音声をミックスしています"));
    QString mix;
    QString error;
    // An image sequence carries no sound, so its mix path stays empty and it skips the loudness
    // measurement too.
    if (!png && !renderJobAudio(request.project, folder, &mix, &error, request.loudnorm))
        return fail(error);

    // Made in this order and released in the reverse one.
    auto store = std::make_shared<MediaStore>();
    // Frames are drawn in order: the next pictures decode while one draws.
    store->setReadAhead(true);
    std::unique_ptr<RenderProject> project =
        services.makeProject ? services.makeProject(store, request.project, folder, &error) : nullptr;
    if (!project)
        return fail(error);

    const QJsonObject document = project->document();
    const QSize size(DocumentView(document).width(1920), DocumentView(document).height(1080));
    const int duration = project->duration();
    MotionBlurSettings blur;
    // Settings that cannot be parsed are replaced by the defaults and do not stop the job.
    if (!MotionBlurSettings::parse(DocumentView(request.project).motionBlur(), &blur))
        blur = MotionBlurSettings();
    const bool blurring = blur.enabled && blur.shutterAngle > 0;
    const int samples = blurring ? blur.samples : 1;
    // Formats with alpha go through the accumulator even with a single sample, and so leave the
    // direct read-back path.
    const bool accumulate = samples > 1 || isAlphaFormat(format);

    platform::OffscreenRenderer renderer;
    if (!services.gpuAvailable || !renderer.initialize())
        return fail(QStringLiteral("GPUレンダラーを初期化できません"));
    if (!renderer.hasRhi())
        return fail(QStringLiteral("GPUインターフェースを取得できません"));
    qInfo().noquote() << "GPU render device:" << renderer.driverDescription() << "encoder:" << encoderName;
    project->setHighPrecision(sixteenBit);
    switch (renderer.setTarget(size, sixteenBit)) {
    case platform::OffscreenRenderer::TargetResult::NoTexture:
        return fail(QStringLiteral("GPUの描画領域を確保できません"));
    case platform::OffscreenRenderer::TargetResult::NoRenderTarget:
        return fail(QStringLiteral("GPUターゲットを作成できません"));
    case platform::OffscreenRenderer::TargetResult::Ok:
        break;
    }

    QQmlEngine engine;
    // The engine takes ownership in addImageProvider. The plain pointer is kept for
    // wholeCanvasPicture and is good as long as the engine lives.
    auto* frames = new FrameProvider(store);
    engine.addImageProvider(QStringLiteral("frames"), frames);
    engine.addImageProvider(QStringLiteral("lut"),
                            new LutProvider([luts = DocumentView(document).luts()](const QString& id) {
                                return lutPathIn(luts, id);
                            }));
    engine.rootContext()->setContextProperty(QStringLiteral("studio"), project->contextObject());
    engine.setIncubationController(renderer.window()->incubationController());

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/Scene.qml")), QQmlComponent::PreferSynchronous);
    QObject* object = component.createWithInitialProperties({
        {"width", size.width()},
        {"height", size.height()},
        {"exportMode", true},
        {"transparentBackground", isAlphaFormat(format)},
    });
    if (!object)
        return fail(component.errorString().trimmed());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(object));
    // After a failed cast nothing owns the created object, so it is deleted by hand.
    if (!root) {
        delete object;
        return fail(QStringLiteral("描画シーンが不正です"));
    }
    // This sets the visual parent only; root still owns the item and has to release it before the
    // renderer goes.
    root->setParentItem(renderer.window()->contentItem());

    const QString partial = partialOutputPath(request.output, folder, format);
    if (png && !QDir().mkpath(partial))
        return fail(QStringLiteral("連番画像の保存先を作成できません"));

    VideoEncoderInputs inputs;
    inputs.format = format;
    inputs.sixteenBit = sixteenBit;
    inputs.frameSize = size;
    inputs.fpsNumerator = DocumentView(request.project).fpsNumerator();
    inputs.fpsDenominator = DocumentView(request.project).fpsDenominator();
    inputs.mixPath = mix;
    inputs.audioDelivery = AudioDeliverySettings::fromJson(DocumentView(request.project).audioDelivery());
    inputs.outputWidth = request.outputWidth;
    inputs.outputHeight = request.outputHeight;
    inputs.quality = request.quality;
    inputs.encoder = encoderName;
    inputs.document = document;
    inputs.version = services.version;
    inputs.durationFrames = duration;
    inputs.fps = project->fps();
    inputs.partialPath = partial;
    inputs.outputName = QFileInfo(request.output).fileName();

    QProcess encoder;
    hideProcessWindow(&encoder);
    platform::InputPipe input;
    // The pipe is opened and attached before the process starts, and told of the start afterwards;
    // keep these steps in this order.
    if (!input.open()) {
        root.reset();
        return fail(QStringLiteral("動画エンコーダーを起動できません"));
    }
    input.attach(&encoder);
    // Sent to a file, the messages need no reading during the frame loop, and the failure text can
    // refer the user to them.
    encoder.setStandardErrorFile(folder + QStringLiteral("/encoder.log"), QIODevice::Truncate);
    encoder.start(ffmpeg, videoEncoderArguments(inputs), QIODevice::ReadWrite);
    if (!encoder.waitForStarted(5000)) {
        root.reset();
        return fail(QStringLiteral("動画エンコーダーを起動できません"));
    }
    input.childStarted();
    QElapsedTimer encodeTimer;
    encodeTimer.start();

    // The encoder is gone once a failed write or wait lets it be reaped.
    auto encoderEnded = [&encoder] {
        // The state is asked first because waitForFinished returns false for a process that has
        // already ended. Otherwise it gets one second to end.
        return encoder.state() == QProcess::NotRunning || encoder.waitForFinished(1000);
    };
    // A frame the encoder did not take: it ended, or its input failed.
    auto sendFailed = [&encoderEnded] {
        return encoderEnded() ? QStringLiteral("動画エンコーダーが異常終了しました")
                              : QStringLiteral("エンコーダーへの送信に失敗しました");
    };
    // The length a complete read-back must have: 1920x1080 gives 8294400 bytes at 8 bits and
    // 16588800 at 16. Any other length fails the frame.
    const qsizetype readbackBytes = qsizetype(size.width()) * size.height() * (sixteenBit ? 8 : 4);
    const bool yUp = renderer.isYUpInFramebuffer();
    // Declared after the pipe and the encoder, so it is destroyed before them and its thread is
    // joined while the pipe still exists.
    EncoderFeed feed(input, size, sixteenBit, yUp);
    SampleAccumulator accumulator;
    QByteArray frame;
    QImage picture;
    // A frame sent as its decoded picture needs the read-back's own layout.
    const bool passPictures = services.passPictures && !accumulate && !sixteenBit;
    // Read-back buffers, each used again once the encoder's feed has let go
    // of it: no fresh pages for every frame.
    std::array<QByteArray, 4> readbacks;
    // A buffer is free when it is empty or when nobody shares it any more, meaning the feed has
    // dropped the frame that used it. If all four are still shared, the first gives up its
    // reference and starts empty; the queued frame keeps the old data alive.
    auto freeReadback = [&readbacks]() -> QByteArray& {
        for (QByteArray& buffer : readbacks) {
            if (buffer.isEmpty() || buffer.isDetached())
                return buffer;
        }
        readbacks[0] = QByteArray();
        return readbacks[0];
    };
    for (int f = 0; f < duration && error.isEmpty(); ++f) {
        if (isJobCancelled(folder)) {
            error = cancelled();
            break;
        }
        project->setFrame(f);
        frame.clear();
        picture = QImage();
        if (accumulate && !accumulator.reset(size, sixteenBit)) {
            error = QStringLiteral("モーションブラー・透過処理のメモリを確保できません");
            break;
        }
        for (int i = 0; i < samples; ++i) {
            if (isJobCancelled(folder)) {
                error = cancelled();
                break;
            }
            // Samples sit in the middle of equal parts of the shutter's opening. With 4 samples at
            // 180 degrees, frame 10 is drawn at 10.0625, 10.1875, 10.3125 and 10.4375; without
            // blur it is drawn at 10 exactly.
            const double t = blurring && samples > 1 ? f + (i + 0.5) / samples * blur.shutterAngle / 360.0 : f;
            root->setProperty("currentFrame", t);
            // The scene has to take in the new time before it is asked for a whole picture or
            // drawn, hence the event round and the polish first.
            QCoreApplication::processEvents();
            renderer.polish();
            if (passPictures)
                picture = wholeCanvasPicture(root.get(), frames, size);
            QByteArray* readback = picture.isNull() ? &freeReadback() : nullptr;
            const bool completed = !readback || renderer.renderAndReadBack(readback);
            if (services.sampleRendered)
                services.sampleRendered(f, t, readback ? 1 : 0);
            // Looked at before the read-back, so that a picture that could not be loaded is named
            // instead of giving the general GPU message.
            if (!store->lastError().isEmpty()) {
                error = store->lastError();
                break;
            }
            if (!readback)
                break;
            if (!completed || readback->size() != readbackBytes) {
                error = QStringLiteral("GPUフレームを取得できません");
                break;
            }
            if (!accumulate) {
                // Shares the buffer without copying it; freeReadback sees it as taken until the
                // feed lets go.
                frame = *readback;
            } else if (!accumulator.addSample(*readback, yUp)) {
                error = QStringLiteral("描画サンプルの合成に失敗しました");
                break;
            }
            if (samples > 1 && i % 4 == 0)
                status(0.03 + 0.94 * (f + double(i) / samples) / duration,
                       QStringLiteral("モーションブラー %1 / %2 フレーム · %3 / %4 サンプル")
                           .arg(f + 1)
                           .arg(duration)
                           .arg(i + 1)
                           .arg(samples));
        }
        if (!error.isEmpty())
            break;

        qint64 longestWait = 0;
        // Three forms reach the feed: a decoded picture, a resolved accumulation that is ready for
        // the encoder, and a raw read-back that the feed's thread still has to turn or convert.
        const EncoderFeed::Push pushed = !picture.isNull() ? feed.push(std::move(picture), 5000, &longestWait)
            : accumulate ? feed.push(accumulator.resolve(), false, 5000, &longestWait)
                         : feed.push(std::move(frame), true, 5000, &longestWait);
        if (pushed == EncoderFeed::Push::Stuck) {
            error = encoderEnded() ? QStringLiteral("動画エンコーダーが異常終了しました")
                                   : QStringLiteral("エンコーダーが停止しました");
            break;
        }
        if (pushed == EncoderFeed::Push::Failed) {
            error = sendFailed();
            break;
        }
        if (isJobCancelled(folder)) {
            error = cancelled();
            break;
        }
        if (services.frameSent)
            services.frameSent(f, feed.backlog(), longestWait);
        if (encoder.state() != QProcess::Running) {
            error = QStringLiteral("動画エンコーダーが異常終了しました");
            break;
        }
        // Reported at every fifth frame and at the last. The frames fill the range from 0.03 to
        // 0.97: after frame 50 of 100 it stands at 0.03 + 0.94 * 0.5 = 0.5.
        if (f % 5 == 0 || f + 1 == duration)
            status(0.03 + 0.94 * (f + 1) / duration,
                   QStringLiteral("GPU合成 %1 / %2 フレーム · %3").arg(f + 1).arg(duration).arg(encoderName));
    }
    if (!error.isEmpty()) {
        // The encoder goes first, so that a write under way ends at once.
        encoder.kill();
        feed.stop();
    } else if (!feed.finish()) {
        error = sendFailed();
    }
    encoder.closeWriteChannel();

    bool keepPartial = false;
    if (error.isEmpty()) {
        status(0.98, QStringLiteral("動画ファイルを仕上げています"));
        // The limit runs from the partial output's last change: a long file's
        // "+faststart" rewrite happens only now.
        QElapsedTimer quiet;
        quiet.start();
        auto signature = partialSignature(partial);
        // Wakes every 200 ms to look for a cancel and for growth of the output.
        while (!encoder.waitForFinished(200)) {
            const auto now = partialSignature(partial);
            if (now != signature) {
                signature = now;
                quiet.restart();
            }
            if (isJobCancelled(folder) || quiet.elapsed() > services.encoderFinishLimitMs) {
                error = QStringLiteral("書き出しを中止、またはエンコーダーがタイムアウトしました");
                break;
            }
        }
    }
    if (error.isEmpty() && (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0))
        error = QStringLiteral("動画の保存に失敗しました。encoder.logを確認してください");
    QString miss;
    if (error.isEmpty() && !png) {
        DeliverySound sound;
        sound.mixPath = mix;
        sound.codec = soundCodecArguments(inputs);
        sound.container = containerArguments(format);
        sound.picture = true;
        QString measureError;
        if (!remeasureLoudnessReport(partial, folder, &measureError, sound, &miss))
            error = measureError;
    }
    if (error.isEmpty() && isJobCancelled(folder))
        error = cancelled();
    if (error.isEmpty()) {
        // The output path is tested again because something may have appeared there during the
        // render. An image sequence is a folder, so it is renamed through QDir.
        const bool renamed = !QFileInfo::exists(request.output) && !QFileInfo(request.output).isSymLink()
                             && (png ? QDir().rename(partial, request.output) : QFile::rename(partial, request.output));
        if (!renamed) {
            error = QStringLiteral("出力ファイルの確定に失敗しました。作業ファイルは保持しています");
            // The render itself is complete at this point, so the partial output is kept for the
            // user, as the message says. Other errors remove it below.
            keepPartial = true;
        }
    }
    if (!error.isEmpty() && !keepPartial) {
        // The encoder has to be gone before its output is removed, since it may still hold the
        // file open.
        encoder.kill();
        encoder.waitForFinished(3000);
        removePartial(partial, png);
    }

    // The scene goes first, then what the engine still holds, then the target and the renderer
    // they were drawn with.
    root.reset();
    engine.collectGarbage();
    renderer.releaseTarget();
    renderer.invalidate();

    if (!error.isEmpty())
        return fail(error);
    write(1,
          withMiss(QStringLiteral("書き出し完了 · %1 · %2秒")
                       .arg(encoderName, QString::number(encodeTimer.elapsed() / 1000.0, 'f', 1)),
                   miss),
          true, true);
    return 0;
}

} // namespace

int renderJob(const QString& jobFolder, const RenderWorkerServices& services)
{
    // Created before the worker, so the audio files are removed after run has returned, when no
    // step needs the mix any more.
    const AudioFilesGuard audioFiles{jobFolder};
    return Worker(jobFolder, services).run();
}

} // namespace Studio
