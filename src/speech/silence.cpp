/*
 * Finds the quiet parts of one sound clip and either previews them or cuts them out. Both methods
 * take their ranges, in source seconds, from silencesOf, so equal settings on the same clip and
 * envelope give equal ranges. silencePreview edits nothing and does not wait for the analysis; its
 * "ready" tells whether there are figures to show. removeSilence waits, checks the settings and
 * leaves the edit itself to cutSourceRanges.
 */
#include "speech/transcriptediting.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/linkedclips.h"
#include "document/lookups.h"
#include "document/refusals.h"
#include "document/sourcerange.h"
#include "media/audioanalyzer.h"
#include "project/editsession.h"
#include "speech/speechclips.h"
#include "speech/speechmessages.h"

#include <cmath>

namespace Studio {
namespace {

// The previewed boxes; the count and the length still cover every range.
constexpr int kPreviewRanges = 200;

bool isSoundClip(const QJsonObject& clip)
{
    const QString type = ClipView(clip).type();
    return type == QLatin1String("video") || type == QLatin1String("audio");
}

bool finiteWithin(double value, double low, double high)
{
    // Both limits are allowed values; NaN and the infinities fail.
    return std::isfinite(value) && value >= low && value <= high;
}

QList<QPair<double, double>> silencesOf(const Envelope& envelope, const QJsonObject& clip, double fps,
                                        double thresholdDb, double minSilence, double padding)
{
    // Only the part of the media that the clip uses is searched, so silence in trimmed parts is
    // not reported.
    const auto [from, to] = clipSourceRange(clip, fps);
    return silenceRanges(envelope, from, to, thresholdDb, minSilence, padding);
}

QVariantMap notReady(const QString& message)
{
    return {{"ready", false}, {"message", message}};
}

} // namespace

QVariantMap TranscriptEditing::silencePreview(const QString& id, double thresholdDb, double minSilence, double padding)
{
    const QJsonObject clip = clipIn(session.composition(), id);
    const ClipView view(clip);
    if (view.hasTimeRemap())
        return notReady(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
    if (!isSoundClip(clip))
        return notReady(QString::fromUtf8(speechmessages::kSelectSoundClip));
    const QString assetId = view.assetId();
    if (const QJsonObject asset = assetById(session.document(), assetId); !AssetView(asset).hasAudio())
        return notReady(QString::fromUtf8(speechmessages::kNoSoundInAsset));
    // Without waiting: the analyser builds it in the background and tells
    // through waveformRevision, after which the dialog asks again.
    const std::shared_ptr<const Envelope> envelope = assetEnvelope(session.document(), assetId, false);
    if (!envelope) {
        QVariantMap result = notReady(QStringLiteral("音声を解析しています…"));
        // Sets this answer apart from the refusals above, which are not ready either but do not
        // change by waiting.
        result.insert("analyzing", true);
        return result;
    }
    const double fps = session.fps();
    const QList<QPair<double, double>> silences = silencesOf(*envelope, clip, fps, thresholdDb, minSilence, padding);
    double total = 0;
    QVariantList ranges;
    for (const auto& [from, to] : silences) {
        total += to - from;
        // The pair is wrapped in a QVariant because appending a bare list would add its two
        // numbers one after the other instead of one nested pair.
        if (ranges.size() < kPreviewRanges)
            ranges.append(QVariant(QVariantList{from, to}));
    }
    // Silence is measured in source seconds, so it is divided by the speed to give time on the
    // timeline: 6 s at speed 2 is 3 s. The clip's length comes from frames, 300 at 30 fps being 10
    // s. The ranges themselves stay in source seconds.
    return {{"ready", true},
            {"count", int(silences.size())},
            {"seconds", total / view.speed()},
            {"clipSeconds", view.duration() / fps},
            {"ranges", ranges}};
}

bool TranscriptEditing::removeSilence(const QString& id, double thresholdDb, double minSilence, double padding,
                                      bool rippleAll)
{
    const QJsonObject composition = session.composition();
    const QJsonObject clip = clipIn(composition, id);
    if (!isSoundClip(clip)) {
        session.notify(QString::fromUtf8(speechmessages::kSelectSoundClip));
        return false;
    }
    // The linked clip must be free of a time curve as well, although only the sound of the clip
    // itself decides what is silent.
    const QJsonObject partner = linkedPartner(composition, clip);
    if (ClipView(clip).hasTimeRemap() || ClipView(partner).hasTimeRemap()) {
        session.notify(QStringLiteral("時間カーブを解除してから無音カットを行ってください"));
        return false;
    }
    // Settings out of range are refused, not pulled into range, and this happens before the wait
    // for the analysis.
    if (!finiteWithin(thresholdDb, -80, -5) || !finiteWithin(minSilence, 0.1, 10) || !finiteWithin(padding, 0, 2)) {
        session.notify(QStringLiteral("無音カットの設定を確認してください"));
        return false;
    }
    const std::shared_ptr<const Envelope> envelope =
        assetEnvelope(session.document(), ClipView(clip).assetId(), true);
    if (!envelope || envelope->rms.isEmpty()) {
        session.notify(QString::fromUtf8(speechmessages::kNoSoundInAsset));
        return false;
    }
    const QList<QPair<double, double>> silences =
        silencesOf(*envelope, clip, session.fps(), thresholdDb, minSilence, padding);
    // With nothing to cut the method stops here, so cutSourceRanges is not called with an empty
    // list.
    if (silences.isEmpty()) {
        session.notify(QStringLiteral("無音の部分は見つかりませんでした"));
        return false;
    }
    // The cut reports its own outcome, refusals included.
    return cutSourceRanges(id, silences, rippleAll, true, nullptr);
}

} // namespace Studio
