/*
 * Keeps at most one preview mix, identified by a digest of what can be heard. prepareAudioPreview
 * compares that digest with mixCacheKey and, when it differs, discards the old mix, builds the
 * ffmpeg command in a fresh folder and starts the process. mixFinished later hands the WAV to the
 * transport or clears the key so that the next request tries again. mixProcess, mixCacheKey and
 * mixFolder describe the same mix and are reset together by discardAudioPreview. The transport's
 * waiting flag links a start that was asked for to a mix still being made.
 */
#include "export/audiopreview.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/renderdocument.h"
#include "document/trackview.h"
#include "export/audiomix.h"
#include "media/playback.h"
#include "media/tools.h"
#include "platform/childprocess.h"
#include "project/editsession.h"
#include "project/workflowfolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace Studio {
namespace {

using json::readObject;

// The members of source named in keys that it has.
QJsonObject keep(const QJsonObject& source, std::initializer_list<QLatin1String> keys)
{
    // Absent members stay absent rather than becoming null, so the digest tells a missing setting
    // from a stored one.
    QJsonObject kept;
    for (const QLatin1String name : keys) {
        if (source.contains(name))
            kept.insert(name, source.value(name));
    }
    return kept;
}

QJsonObject audibleClip(const QJsonObject& clip)
{
    // The heard angle ("multicam") changes the sound without a split.
    QJsonObject reduced = keep(clip, {ClipView::kType, ClipView::kAssetId, ClipView::kCompositionId, ClipView::kStart,
                                      ClipView::kDuration, ClipView::kSourceIn, ClipView::kSpeed, ClipView::kTimeRemap,
                                      ClipView::kTrack, ClipView::kMuted, ClipView::kAudioSeparated,
                                      ClipView::kTransitionIn, ClipView::kTransitionOut, ClipView::kDenoise,
                                      ClipView::kVoiceEnhance, ClipView::kDeesser, ClipView::kGateThreshold,
                                      ClipView::kAnimationOffset, ClipView::kMulticam});
    const ClipView view(clip);
    const QJsonObject params = view.params();
    // The whole params object is kept, which covers the equaliser and compressor values read by
    // clipAudioFilters. It also means that a parameter without any effect on sound changes the
    // key.
    if (clip.contains(ClipView::kParams))
        reduced.insert(ClipView::kParams, clip.value(ClipView::kParams));
    reduced["volume"] = params.contains(QLatin1String("volume")) ? params.value("volume") : QJsonValue(1);
    const QJsonObject keyframes = view.keyframes();
    // Of the keyframes only the volume ones are taken, so animating another property does not
    // cause a new mix.
    if (keyframes.contains(QLatin1String("volume")))
        reduced["volumeKeys"] = keyframes.value("volume");
    return reduced;
}

QJsonObject audibleComposition(const QJsonObject& composition)
{
    QJsonObject reduced = keep(composition, {CompositionView::kDuration, CompositionView::kMulticamAngles});
    const CompositionView view(composition);
    QJsonArray tracks;
    // Each track gets an entry, even an empty one, because clips refer to their track by its index
    // in this array.
    for (const QJsonValue& track : view.tracks())
        tracks.append(keep(readObject(track), {TrackView::kMuted, TrackView::kRole, TrackView::kBus, TrackView::kVolume,
                                               TrackView::kPan, TrackView::kSolo}));
    CompositionView::setTracks(reduced, tracks);
    QJsonArray clips;
    for (const QJsonValue& value : view.clips()) {
        const QJsonObject clip = readObject(value);
        const QString type = ClipView(clip).type();
        // Clips of other types are left out, so moving or editing them keeps the current mix.
        if (type == QLatin1String("video") || type == QLatin1String("audio") || type == QLatin1String("composition"))
            clips.append(audibleClip(clip));
    }
    CompositionView::setClips(reduced, clips);
    return reduced;
}

} // namespace

QString audioPreviewKey(const QJsonObject& document, bool loudnorm)
{
    QJsonObject compositions;
    const DocumentView view(document);
    const QJsonObject stored = view.compositions();
    // Every composition goes into the key, whether or not the main one reaches it through nested
    // clips.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        compositions.insert(it.key(), audibleComposition(readObject(it.value())));
    QJsonObject audible =
        keep(document, {DocumentView::kFpsNumerator, DocumentView::kFpsDenominator, DocumentView::kAudioDelivery});
    DocumentView::setCompositions(audible, compositions);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // QJsonObject keeps its keys sorted, so equal content gives equal bytes whatever the order of
    // insertion.
    hash.addData(QJsonDocument(audible).toJson(QJsonDocument::Compact));
    hash.addData(loudnorm ? "1" : "0");
    // Assets are digested by path, size and modification time instead of content, which avoids
    // reading large media. A file replaced on disk under the same name therefore still leads to a
    // new mix, even if no clip uses it.
    for (const QJsonValue& value : view.assets()) {
        const QJsonObject asset = readObject(value);
        const QFileInfo file(AssetView(asset).path());
        hash.addData(AssetView(asset).id().toUtf8());
        hash.addData(":");
        hash.addData(file.absoluteFilePath().toUtf8());
        hash.addData(":");
        hash.addData(QByteArray::number(file.size()));
        hash.addData(":");
        hash.addData(QByteArray::number(file.lastModified().toMSecsSinceEpoch()));
    }
    return QString::fromLatin1(hash.result().toHex());
}

AudioPreview::AudioPreview(EditSession& owningSession, Playback& transport, QObject* processOwner)
    : session(owningSession)
    , playback(transport)
    , owner(processOwner)
{
}

void AudioPreview::setChangedHandler(std::function<void()> handler)
{
    changedHandler = std::move(handler);
}

void AudioPreview::announce()
{
    if (changedHandler)
        changedHandler();
}

bool AudioPreview::preparing() const
{
    // The pointer is null before the first mix and again once a mix has ended or been dropped.
    return mixProcess && mixProcess->state() != QProcess::NotRunning;
}

void AudioPreview::discardAudioPreview()
{
    // Callers that want a waiting start to survive must read the flag before this call and set it
    // again afterwards, as documentChanged does.
    playback.setWaitingForMix(false);
    if (mixProcess) {
        // The member is cleared and the signals are disconnected before the kill, so the finished
        // signal of a dropped process cannot reach mixFinished while waitForFinished runs.
        QProcess* process = mixProcess;
        mixProcess = nullptr;
        QObject::disconnect(process, nullptr, owner, nullptr);
        process->kill();
        // Waits up to two seconds for the process to end, since it may still hold files open in
        // the folder that is removed below.
        process->waitForFinished(2000);
        process->deleteLater();
    }
    playback.clearMix();
    mixCacheKey.clear();
    // An empty name would be the current directory: never remove that.
    if (!mixFolder.isEmpty())
        QDir(mixFolder).removeRecursively();
    mixFolder.clear();
    announce();
}

bool AudioPreview::prepareAudioPreview()
{
    QString error;
    const QJsonObject document =
        renderDocument(session.document(), session.currentComposition(), session.selectedIds(), {}, &error);
    // An empty render document means failure, with the reason in error; the existing mix is left
    // alone in that case.
    if (document.isEmpty()) {
        session.notify(error);
        return false;
    }
    const QString key = audioPreviewKey(document, previewLoudnorm);
    // The same key means that the mix is ready, silent or still running. Only the running case
    // returns false, and it does not start a second process.
    if (key == mixCacheKey)
        return !preparing();

    discardAudioPreview();
    // Each mix gets a folder with a new id, so a new WAV never shares its path with the one played
    // before.
    mixFolder = workflowFolder() + QStringLiteral("/audio-preview/") + newId();
    if (!QDir().mkpath(mixFolder)) {
        session.notify(QStringLiteral("音声プレビューの作業フォルダを作成できません"));
        return false;
    }
    QStringList arguments;
    QString wav;
    if (!buildAudioMixCommand(document, mixFolder, previewLoudnorm, &arguments, &wav, &error, false)) {
        session.notify(error);
        return false;
    }
    // The key is set before the process starts, so repeated requests during mixing match it. A
    // failure above leaves it empty, and the next request builds again.
    mixCacheKey = key;
    // Nothing is audible, so no process is needed and playback may start at once; the stored key
    // remembers this result.
    if (wav.isEmpty())
        return true;

    auto* process = new QProcess(owner);
    mixProcess = process;
    hideProcessWindow(process);
    platform::endChildWithParent(process);
    // Error output goes to a file, so ffmpeg cannot stall on a full pipe that nobody reads.
    process->setStandardErrorFile(mixFolder + QStringLiteral("/error.log"), QIODevice::Truncate);
    QObject::connect(process, &QProcess::finished, owner,
                     [this, process, wav](int exitCode, QProcess::ExitStatus exitStatus) {
                         mixFinished(process, wav, exitCode, exitStatus);
                     });
    process->start(ffmpegPath(), arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(3000)) {
        // Disconnected first so that a late signal from this process cannot be taken for a
        // finished mix. Clearing the key lets the next request try again.
        QObject::disconnect(process, nullptr, owner, nullptr);
        process->deleteLater();
        mixProcess = nullptr;
        mixCacheKey.clear();
        session.notify(QStringLiteral("音声プレビューの処理を開始できません"));
        return false;
    }
    session.notify(previewLoudnorm ? QStringLiteral("音声プレビューを準備しています（簡易1パス補正・書き出しは実測2パス）")
                                   : QStringLiteral("音声プレビューを準備しています…"));
    announce();
    // False although all went well: the mix has only begun, and the transport gets it through
    // mixFinished.
    return false;
}

void AudioPreview::mixFinished(QProcess* process, const QString& wav, int exitCode, int exitStatus)
{
    // Ignores a process that is no longer the current one.
    if (process != mixProcess)
        return;
    mixProcess = nullptr;
    process->deleteLater();
    // A crash counts as failure as well as a non-zero exit code. The waiting start is cancelled,
    // as no mix will arrive for it.
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        playback.setWaitingForMix(false);
        mixCacheKey.clear();
        session.notify(QStringLiteral("音声プレビューの準備に失敗しました。素材と空き容量を確認してください"));
        announce();
        return;
    }
    // The transport plays on from the new mix, or starts a playback that waited.
    playback.mixReady(wav);
    announce();
}

void AudioPreview::documentChanged()
{
    // While nothing plays or waits, edits cost nothing here; the next start compares the keys
    // itself.
    if (!playback.isPlaying() && !playback.waitingForMix())
        return;
    // Read before preparing, because discarding the old mix clears the flag. It is set again only
    // if a new process really runs, so a failed start does not leave the transport waiting.
    const bool waiting = playback.waitingForMix();
    if (!prepareAudioPreview() && waiting)
        playback.setWaitingForMix(preparing());
}

void AudioPreview::setPreviewLoudnorm(bool value)
{
    if (previewLoudnorm == value)
        return;
    // Taken before stop and discard, which end the very states it asks about.
    const bool wasRunning = playback.isPlaying() || playback.waitingForMix();
    previewLoudnorm = value;
    playback.stop();
    discardAudioPreview();
    announce();
    // The next start mixes anew with the new setting.
    if (wasRunning)
        playback.togglePlayback();
}

} // namespace Studio
