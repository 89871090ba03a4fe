/*
 * Builds new clips and hands them to the timeline's append step. Each add method takes a clip from
 * the session's newClip, fills in the fields its kind needs, picks a track and appends. Where no
 * track can take the clip, the user is notified and nothing is appended.
 */
#include "edit/timeline.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/limits.h"
#include "document/trackchoice.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using namespace timelinemessages;

// The label holds Japanese text and has to be read as UTF-8; name and color are plain ASCII, read
// as Latin-1.
struct ParticleStyle {
    const char* name;
    const char* label;
    const char* color;
};

// The first entry stands for every name the table lacks.
constexpr ParticleStyle kParticleStyles[] = {
    {"snow", "雪", "#ffffff"},
    {"sparkle", "きらめき", "#ffffff"},
    {"confetti", "紙吹雪", "#ffffff"},
    {"bubbles", "泡", "#bfe8ff"},
    {"bokeh", "ぼけ光", "#ffd9a0"},
};

// Matching is exact and case-sensitive, so "Bokeh" gets the snow entry. The reference stays valid
// because the table is static.
const ParticleStyle& particleStyle(const QString& name)
{
    for (const ParticleStyle& style : kParticleStyles) {
        if (name == QLatin1String(style.name))
            return style;
    }
    return kParticleStyles[0];
}

int trackCount(const QJsonObject& composition)
{
    return int(CompositionView(composition).tracks().size());
}

} // namespace

void Timeline::addAsset(const QString& assetId, int track, int at)
{
    const QJsonObject asset = assetById(session.document(), assetId);
    if (asset.isEmpty())
        return;
    const QString type = AssetView(asset).type();
    QJsonObject composition = session.composition();
    // Works on the local composition, the same one passed to appendClips below, so the chosen
    // index and the appended clips refer to the same track list.
    const int chosen = findOrAddTrack(composition, type, track);
    if (chosen < 0) {
        session.notify(kNoTrackUpTo64);
        return;
    }

    QJsonObject clip = session.newClip(type);
    ClipView::setAssetId(clip, assetId);
    // The asset's name goes over as it is stored.
    clip.insert(ClipView::kName, asset.value(AssetView::kName));
    ClipView::setTrack(clip, chosen);
    // A negative position keeps the start that newClip gave.
    if (at >= 0)
        ClipView::setStart(clip, at);
    // Seconds become whole frames: 2.5 s at 30 fps gives 75, while 0.01 s rounds to 0 and is
    // raised to 1. A duration of zero keeps newClip's length.
    const double seconds = AssetView(asset).duration();
    if (seconds > 0) {
        // Limited while still a double: one past the longest composition, so
        // an asset too long for any composition is refused by the document check.
        ClipView::setDuration(clip, int(std::clamp(std::round(seconds * session.fps()), 1.0, double(kMaxFrames) + 1)));
    }
    const QList<QJsonObject> clips = separateAudioOn ? withLinkedAudio(composition, clip) : QList<QJsonObject>{clip};
    appendClips(composition, clips);
}

void Timeline::addText()
{
    QJsonObject clip = session.newClip(QStringLiteral("text"));
    ClipView::setName(clip, QStringLiteral("テロップ"));
    // Track indexes count from 0: five tracks give index 2, two tracks give 1.
    ClipView::setTrack(clip, std::min(trackCount(session.composition()) - 1, 2));
    appendClip(clip);
}

void Timeline::addShape()
{
    QJsonObject clip = session.newClip(QStringLiteral("shape"));
    ClipView::setName(clip, QStringLiteral("シェイプ"));
    ClipView::setColor(clip, QStringLiteral("#8877ee"));
    ClipView::setShapeWidth(clip, 800);
    ClipView::setShapeHeight(clip, 360);
    ClipView::setTrack(clip, std::min(trackCount(session.composition()) - 1, 1));
    appendClip(clip);
}

void Timeline::addAdjustmentLayer()
{
    QJsonObject clip = session.newClip(QStringLiteral("adjustment"));
    ClipView::setName(clip, QStringLiteral("調整レイヤー"));
    addOnLastOpenTrack(clip, kNoAdjustmentTrack);
}

void Timeline::addParticles(const QString& style)
{
    const ParticleStyle& chosen = particleStyle(style);
    QJsonObject clip = session.newClip(QStringLiteral("particles"));
    ClipView::setName(clip, QStringLiteral("パーティクル（") + QString::fromUtf8(chosen.label) + QStringLiteral("）"));
    // Stores the table's name, not the argument, so an unknown style is saved as "snow".
    ClipView::setParticleStyle(clip, QString::fromLatin1(chosen.name));
    ClipView::setColor(clip, QString::fromLatin1(chosen.color));
    addOnLastOpenTrack(clip, kNoParticleTrack);
}

// The clip's type must already be set, since it decides which tracks qualify. A negative index
// means none does: the refusal is shown and the clip is dropped.
void Timeline::addOnLastOpenTrack(QJsonObject clip, const char* refusal)
{
    const int track = lastOpenTrack(session.composition(), ClipView(clip).type());
    if (track < 0) {
        session.notify(refusal);
        return;
    }
    ClipView::setTrack(clip, track);
    appendClip(clip);
}

} // namespace Studio
