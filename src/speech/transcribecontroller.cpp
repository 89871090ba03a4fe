/*
 * Runs one transcription or translation at a time as a chain of steps: prepare the speech runtime
 * if it is not ready, extract the sound with FFmpeg, run the recognition program, and hand the
 * parsed segments to the services. Signals move the chain on: a pool job's future ends in
 * preparationFinished, and both programs share one QProcess whose finished signal starts the
 * following step. phase tells the handlers where the run stands: 1 preparation, 2 extraction, 3
 * recognition. Success and failure both pass through endRun, which frees the object for another
 * run.
 */
#include "speech/transcribecontroller.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "media/envelope.h"
#include "media/tools.h"
#include "platform/childprocess.h"
#include "platform/inputfile.h"
#include "project/editsession.h"
#include "speech/recognition.h"
#include "speech/speechcommands.h"
#include "speech/speechmessages.h"
#include "tasks/workpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPromise>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace Studio {
namespace {

constexpr qint64 kFreeSpaceMargin = 1073741824;
constexpr qsizetype kProgressWindow = 4096;
constexpr int kStopWaitMs = 3000;
// The full JSON of hours of speech, with every token, stays far below this.
constexpr qint64 kMaxResultBytes = 64 * 1024 * 1024;

const QString kQualityKey = QStringLiteral("transcribe/quality");
const QString kCancelled = QStringLiteral("文字起こしを中止しました");

// Anything but exactly "light" becomes "standard", an unknown stored setting included, so
// chosenQuality holds one of two values.
QString normalisedQuality(const QString& text)
{
    return text == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("standard");
}

// The last record of list whose member idKey is id.
QJsonObject lastWithId(const QJsonArray& list, QLatin1String idKey, const QString& id)
{
    // The scan goes on after a match, so the last of several equal ids wins. Without a match the
    // object stays empty, which the callers test.
    QJsonObject found;
    for (const QJsonValue& value : list) {
        const QJsonObject record = value.toObject();
        if (json::readText(record.value(idKey)) == id)
            found = record;
    }
    return found;
}

} // namespace

TranscribeController::TranscribeController(EditSession* owner, SpeechRuntimeSetup files, QObject* parent)
    : QObject(parent)
    , session(owner)
    , runtime(std::move(files))
    , chosenQuality(normalisedQuality(QSettings().value(kQualityKey, QStringLiteral("standard")).toString()))
{
    // Progress and error lines may come on either stream; merged, they reach readOutput through
    // one signal and one tail.
    process.setProcessChannelMode(QProcess::MergedChannels);
    hideProcessWindow(&process);
    // Its own process group, so whatever it starts in turn ends with it.
    platform::endChildGroupWithParent(&process);
    // Kept because processId() gives 0 once the child has ended, while processFinished still needs
    // the group.
    connect(&process, &QProcess::started, this, [this] { group = process.processId(); });
    connect(&process, &QProcess::readyRead, this, &TranscribeController::readOutput);
    connect(&process, &QProcess::finished, this, &TranscribeController::processFinished);
    connect(&process, &QProcess::errorOccurred, this, &TranscribeController::processFailed);
    connect(&prepareWatcher, &QFutureWatcher<QString>::finished, this, &TranscribeController::preparationFinished);
}

TranscribeController::~TranscribeController()
{
    // The flag goes first so that a running preparation can stop early. The signals are cut before
    // the child is stopped, or its end would call back into an object being destroyed.
    cancelRequested = true;
    disconnect(&process, nullptr, this, nullptr);
    disconnect(&prepareWatcher, nullptr, this, nullptr);
    stopProcess();
    // The pool job reads cancelRequested and its progress callback holds this, so the members must
    // outlive the job's work.
    prepareWatcher.waitForFinished();
}

void TranscribeController::setServices(Services value)
{
    // Each callback may be empty: applyResult tests it first and goes on with no envelope, zero
    // captions or an unregistered transcript.
    services = std::move(value);
}

QList<SpeechRuntimeFile> TranscribeController::runtimeFiles() const
{
    return runtime.catalogue.files(chosenQuality);
}

void TranscribeController::setQuality(const QString& text)
{
    const QString normalised = normalisedQuality(text);
    // Refused during a run, because startRecognition asks runtimeFiles again and must get the
    // model that was prepared.
    if (normalised == chosenQuality || running)
        return;
    chosenQuality = normalised;
    QSettings().setValue(kQualityKey, normalised);
    emit changed();
}

bool TranscribeController::prepared() const
{
    return speechRuntimeReady(speechRuntimeRoot(), runtimeFiles());
}

double TranscribeController::downloadMegabytes() const
{
    return speechDownloadMegabytes(speechRuntimeRoot(), runtimeFiles());
}

// True says that the inputs were accepted, not that the run will succeed: later steps report
// through fail, and extraction can even fail before this returns.
bool TranscribeController::begin(const QString& id, const QString& requestedLanguage)
{
    if (running) {
        runStatus = QString::fromUtf8(speechmessages::kTranscribing);
        emit changed();
        return false;
    }
    const QJsonObject composition = session->composition();
    const QJsonObject clip = lastWithId(CompositionView(composition).clips(), ClipView::kId, id);
    const QString type = ClipView(clip).type();
    if (clip.isEmpty() || (type != QLatin1String("video") && type != QLatin1String("audio"))) {
        fail(QStringLiteral("文字起こしする動画・音声のクリップを選択してください"));
        return false;
    }
    const QJsonObject asset =
        lastWithId(DocumentView(session->document()).assets(), AssetView::kId, ClipView(clip).assetId());
    const QString path = AssetView(asset).path();
    if (asset.isEmpty() || !isUsableSourceFile(path)) {
        fail(QStringLiteral("素材のファイルが見つかりません。素材の場所を再指定してください"));
        return false;
    }
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    // "en" and "auto" pass unchanged, while "EN" and "en-US" fall back to "ja".
    language = requestedLanguage == QLatin1String("auto") || code.match(requestedLanguage).hasMatch()
                   ? requestedLanguage
                   : QStringLiteral("ja");
    assetId = AssetView(asset).id();
    mediaPath = path;
    // Lets applyResult notice that another document was opened during the run.
    startGeneration = session->documentGeneration();
    // A cancel left over from the previous run would end this one at its first test.
    cancelRequested = false;
    running = true;
    outputTail.clear();

    const QString root = speechRuntimeRoot();
    const QList<SpeechRuntimeFile> files = runtimeFiles();
    if (speechRuntimeReady(root, files)) {
        extractAudio();
        return true;
    }
    phase = 1;
    runStatus = QStringLiteral("文字起こしエンジンを準備しています…");
    runProgress = 0;
    emit changed();

    // QPromise cannot be copied; the shared pointer keeps the job's lambda copyable and the
    // promise alive until the job has finished it.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    prepareWatcher.setFuture(promise->future());
    const SpeechProgress progress = [this](qint64 doneBytes, qint64 totalBytes, const QString& text) {
        // progress is called on the pool thread; the queued call carries the values to this
        // object's thread, where status and signals belong.
        QMetaObject::invokeMethod(
            this, [this, doneBytes, totalBytes, text] { preparationProgress(doneBytes, totalBytes, text); },
            Qt::QueuedConnection);
    };
    // root, files and transfer are copied into the job. It shares only cancelRequested and this,
    // for which the destructor waits.
    QThreadPool::globalInstance()->start(
        [promise, root, files, progress, transfer = runtime.transfer, cancel = &cancelRequested] {
            promise->addResult(prepareSpeechRuntime(root, files, *cancel, progress, kFreeSpaceMargin, transfer));
            promise->finish();
        });
    return true;
}

bool TranscribeController::beginTranslation(const QString& id, const QString& captionStyle)
{
    if (running) {
        runStatus = QString::fromUtf8(speechmessages::kTranscribing);
        emit changed();
        return false;
    }
    if (captionStyle != QLatin1String("normal") && captionStyle != QLatin1String("karaoke")
        && captionStyle != QLatin1String("word"))
        return false;
    // Set before begin, since extraction can fail inside it and endRun then clears the flag. Set
    // afterwards, it would stay on and turn the following plain transcription into a translation.
    translate = true;
    clipId = id;
    style = captionStyle;
    if (!begin(id, QStringLiteral("auto"))) {
        translate = false;
        return false;
    }
    return true;
}

void TranscribeController::cancel()
{
    if (!running)
        return;
    // This only asks. The run ends later, in processFinished or once the preparation returns, and
    // running stays true until then so that no second run starts over the first.
    cancelRequested = true;
    runStatus = QStringLiteral("中止しています…");
    emit changed();
    // group is still 0 until the started signal has arrived; the process's own id stands in for
    // it.
    if (process.state() != QProcess::NotRunning)
        platform::endChildGroup(&process, group > 0 ? group : process.processId(), 0);
}

void TranscribeController::preparationProgress(qint64 doneBytes, qint64 totalBytes, const QString& text)
{
    // A queued report that arrives after another step has begun must not overwrite that step's
    // status.
    if (phase != 1)
        return;
    runStatus = !text.isEmpty() ? text
                                : QStringLiteral("文字起こしエンジンをダウンロード中… %1 / %2 MB")
                                      .arg(doneBytes / 1000000)
                                      .arg(totalBytes / 1000000);
    // Preparation fills the first tenth of the bar: 300 of 600 MB give 0.05. An unknown total
    // gives 0 instead of a division by zero.
    runProgress = totalBytes > 0 ? 0.1 * double(doneBytes) / double(totalBytes) : 0.0;
    emit changed();
}

void TranscribeController::preparationFinished()
{
    const QString error = prepareWatcher.future().resultCount() > 0 ? prepareWatcher.result() : QString();
    emit changed();
    if (error.isEmpty())
        extractAudio();
    else
        fail(error);
}

void TranscribeController::extractAudio()
{
    // The cancel may have come just as the preparation succeeded; without this test the child
    // would still be started.
    if (cancelRequested) {
        fail(kCancelled);
        return;
    }
    workDir.reset();
    // The folder is deleted together with its object, so the reset in endRun also removes the
    // extracted sound and the result file.
    workDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vornhelm-transcribe-XXXXXX"));
    if (!workDir->isValid()) {
        fail(QStringLiteral("作業用フォルダーを作成できません"));
        return;
    }
    const QString ffmpeg = ffmpegPath();
    if (ffmpeg.isEmpty()) {
        fail(QStringLiteral("FFmpegが見つかりません"));
        return;
    }
    // The QProcess is reused, and without this it would keep the recognition environment of an
    // earlier run.
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    startChild(2, QStringLiteral("音声を取り出しています…"), ffmpeg,
               audioExtractionArguments(mediaPath, workDir->filePath(QStringLiteral("audio.wav"))));
}

void TranscribeController::startRecognition()
{
    const QString root = speechRuntimeRoot();
    const QString program = speechProgramPath(root);
    if (!QFileInfo::exists(program)) {
        fail(QStringLiteral("文字起こしエンジンが見つかりません。もう一度実行すると準備し直します"));
        // Without the ready record speechRuntimeReady fails, so the following run prepares the
        // runtime again, as the message says.
        QFile::remove(root + QStringLiteral("/ready.json"));
        return;
    }
    RecognitionRun run;
    // Relies on the order of the catalogue's list, where the speech model comes last.
    run.model = root + u'/' + runtimeFiles().constLast().name;
    run.voiceModel = root + u'/' + runtime.catalogue.voiceActivity.name;
    run.audio = workDir->filePath(QStringLiteral("audio.wav"));
    // Passed without a suffix; applyResult looks for "result.json" in the same folder.
    run.output = workDir->filePath(QStringLiteral("result"));
    run.language = language;
    run.threads = recognitionThreads(QThread::idealThreadCount());
    run.translate = translate;
    process.setProcessEnvironment(
        recognitionEnvironment(QProcessEnvironment::systemEnvironment(), QFileInfo(program).absolutePath()));
    startChild(3, QStringLiteral("文字起こし中… 0%"), program, recognitionArguments(run));
}

void TranscribeController::startChild(int nextPhase, const QString& text, const QString& program,
                                      const QStringList& arguments)
{
    // Set before the start, because a failed start may be reported from within start() and
    // processFailed chooses its message by phase.
    phase = nextPhase;
    // Otherwise a failure message could quote the last line of the previous program.
    outputTail.clear();
    runStatus = text;
    runProgress = 0.1;
    emit changed();
    process.setWorkingDirectory(workDir->path());
    process.start(program, arguments);
}

void TranscribeController::readOutput()
{
    // Output is collected in both child phases, since its last line becomes the detail of a
    // failure message; only recognition is searched for percentages.
    appendOutputTail(outputTail, process.readAll());
    if (phase != 3)
        return;
    static const QRegularExpression pattern(QStringLiteral("progress\\s*=\\s*(\\d+)%"));
    // A read can end in the middle of a line. Searching the recent tail instead of the new bytes
    // finds such a line once its rest has arrived, and the last match is the newest value.
    const QString recent = QString::fromUtf8(outputTail.right(kProgressWindow));
    QString number;
    auto matches = pattern.globalMatch(recent);
    while (matches.hasNext())
        number = matches.next().captured(1);
    if (number.isEmpty())
        return;
    bool fits = false;
    const qlonglong n = number.toLongLong(&fits);
    // Digits too many for the integer type count as 100 percent. 50% gives 0.1 + 0.88 * 0.5 = 0.54
    // and 100% gives 0.98; the bar reaches 1 only when the result is applied.
    const double fraction = fits ? double(std::clamp<qlonglong>(n, 0, 100)) / 100.0 : 1.0;
    runStatus = QStringLiteral("文字起こし中… %1%").arg(number);
    runProgress = 0.1 + 0.88 * fraction;
    emit changed();
}

void TranscribeController::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Nothing the child started outlives it.
    platform::endChildGroup(&process, group, kStopWaitMs);
    // The system may give the id to another process later, so neither cancel nor the destructor
    // may use it again.
    group = 0;
    if (!running)
        return;
    // Tested before the exit code, because a child ended by cancel usually exits abnormally and
    // would be reported as a failure.
    if (cancelRequested) {
        fail(kCancelled);
        return;
    }
    if (exitStatus == QProcess::CrashExit || exitCode != 0) {
        QString message =
            phase == 2 ? QString::fromUtf8(speechmessages::kSoundNotExtracted) : QString::fromUtf8(speechmessages::kTranscriptionFailed);
        const QString detail = lastOutputLine(outputTail);
        if (!detail.isEmpty())
            message += QStringLiteral("：") + detail;
        fail(message);
        return;
    }
    if (phase == 2)
        startRecognition();
    else
        applyResult();
}

void TranscribeController::processFailed(QProcess::ProcessError error)
{
    // A child that cannot be started sends no finished signal: end the run here.
    if (error != QProcess::FailedToStart || !running)
        return;
    // A failed FFmpeg start says nothing about the speech runtime, so the ready record stays. Only
    // a recognition program that does not start has it removed below.
    if (phase == 2) {
        fail(QString::fromUtf8(speechmessages::kSoundNotExtracted));
        return;
    }
    fail(QStringLiteral("文字起こしエンジンを起動できませんでした。もう一度実行すると準備し直します"));
    QFile::remove(speechRuntimeRoot() + QStringLiteral("/ready.json"));
}

void TranscribeController::applyResult()
{
    QByteArray result;
    const QString path = workDir->filePath(QStringLiteral("result.json"));
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; the second test still sends that to
    // readInputFile instead of counting it as a missing result.
    if (info.exists() || info.isSymLink()) {
        // A FIFO, a device or a huge file where the result belongs is no result.
        if (!platform::readInputFile(path, kMaxResultBytes, &result)) {
            fail(QString::fromUtf8(speechmessages::kTranscriptionFailed));
            return;
        }
    }
    QVariantList segments;
    // A missing or empty result is no parse error: segments stays empty and the run ends with the
    // message that no voice was found.
    if (!result.isEmpty()) {
        QString error;
        segments = parseWhisperResult(result, 0, &error);
        if (!error.isEmpty()) {
            fail(error);
            return;
        }
    }
    if (segments.isEmpty()) {
        fail(QStringLiteral("話している声が見つかりませんでした"));
        return;
    }
    // The clip and asset ids were taken from the document open at begin; in another one they could
    // name nothing or an unrelated record.
    if (startGeneration != session->documentGeneration()) {
        fail(QStringLiteral("別のプロジェクトを開いたため、文字起こしの結果を適用しませんでした"));
        return;
    }
    const std::shared_ptr<const Envelope> envelope =
        services.envelopeForAsset ? services.envelopeForAsset(assetId, false) : nullptr;
    // Copied because endRun clears translate. clipId, assetId and style survive it and are used
    // below.
    const bool translation = translate;
    endRun();
    if (translation) {
        const int made = services.captionsFromSegments ? services.captionsFromSegments(clipId, segments, style) : 0;
        runStatus = QStringLiteral("英語の字幕を%1件作成しました").arg(made);
        runProgress = 1;
    } else {
        // Only a transcript is split at fillers, with an envelope that may be null; translated
        // captions use the segments as parsed. The count shown is taken after the split.
        segments = splitFillerPhrases(segments, envelope.get());
        if (services.setTranscript && services.setTranscript(assetId, segments)) {
            runStatus = QStringLiteral("%1文の台本を作成しました").arg(segments.size());
            runProgress = 1;
        } else {
            runStatus = QStringLiteral("台本を登録できませんでした");
            runProgress = 0;
        }
    }
    emit changed();
}

void TranscribeController::fail(const QString& text)
{
    // The run is closed before changed and notify go out, so a slot that reacts to them finds
    // running false.
    endRun();
    runStatus = text;
    runProgress = 0;
    emit changed();
    session->notify(text);
}

void TranscribeController::endRun()
{
    // Also reached from a begin that refused its input, with no run active, so every step here has
    // to be harmless when there is nothing to end.
    running = false;
    phase = 0;
    workDir.reset();
    translate = false;
}

void TranscribeController::stopProcess()
{
    platform::endChildGroup(&process, group > 0 ? group : process.processId(), kStopWaitMs);
    group = 0;
}

} // namespace Studio
