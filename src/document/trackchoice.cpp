/*
 * Finds a track that can take a clip, or adds one. The searches by clip type walk the track
 * indexes and ask isOpenTrack; freeAudioTrack makes its own test because it also needs a gap in
 * time. findOrAddTrack and freeAudioTrack end in appendTrackOfKind, the one step that changes the
 * composition, so their -1 means that nothing fitted and the track limit is reached.
 */
#include "document/trackchoice.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/trackview.h"
#include "document/limits.h"
#include "document/lookups.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdlib>

namespace Studio {
namespace {

using json::readInt;
using json::readText;

// Preferred tracks this far away or more are no better than none.
constexpr int kMaxTrackDistance = 1000;

// Appends a track of the kind, numbered one after the tracks of its type.
int appendTrackOfKind(QJsonObject& composition, bool audio)
{
    QJsonArray tracks = CompositionView(composition).tracks();
    // Checked before anything is written, so a refusal leaves the composition as it was.
    if (tracks.size() >= kMaxTracksPerComposition)
        return -1;
    const QString type = audio ? QStringLiteral("audio") : QStringLiteral("video");
    // Only tracks of the same type count: beside two video tracks and one audio track, a new audio
    // track gets number 2.
    int sameType = 0;
    for (const QJsonValue& value : tracks) {
        if (readText(value.toObject().value(TrackView::kType)) == type)
            ++sameType;
    }
    const QString prefix = audio ? QStringLiteral("音声 ") : QStringLiteral("映像 ");
    tracks.append(newTrackRecord(prefix + QString::number(sameType + 1), audio));
    // The append changed only the local array; this puts it into the composition.
    CompositionView::setTracks(composition, tracks);
    return int(tracks.size()) - 1;
}

} // namespace

QJsonObject newTrackRecord(const QString& name, bool audio)
{
    return QJsonObject{{TrackView::kName, name},
                       {TrackView::kType, audio ? QStringLiteral("audio") : QStringLiteral("video")},
                       {TrackView::kVisible, true},
                       {TrackView::kMuted, false},
                       {TrackView::kLocked, false}};
}

bool isOpenTrack(const QJsonObject& composition, int index, const QString& clipType)
{
    return trackAccepts(composition, index, clipType) && !trackLocked(composition, index);
}

int firstOpenTrack(const QJsonObject& composition, const QString& clipType)
{
    const int count = int(CompositionView(composition).tracks().size());
    for (int i = 0; i < count; ++i) {
        if (isOpenTrack(composition, i, clipType))
            return i;
    }
    return -1;
}

int lastOpenTrack(const QJsonObject& composition, const QString& clipType)
{
    for (int i = int(CompositionView(composition).tracks().size()) - 1; i >= 0; --i) {
        if (isOpenTrack(composition, i, clipType))
            return i;
    }
    return -1;
}

int findOrAddTrack(QJsonObject& composition, const QString& clipKind, int preferred)
{
    preferred = std::max(preferred, 0);
    const int count = int(CompositionView(composition).tracks().size());
    int best = -1;
    // Starting at the limit with a strict comparison does two jobs: tracks 1000 or more away never
    // qualify, and on a tie the earlier index stays. With preferred 2 and open tracks 1 and 3,
    // track 1 wins.
    qint64 bestDistance = kMaxTrackDistance;
    for (int i = 0; i < count; ++i) {
        const qint64 distance = std::llabs(qint64(i) - preferred);
        if (distance < bestDistance && isOpenTrack(composition, i, clipKind)) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best >= 0)
        return best;
    // Any kind other than "audio" gets a video track.
    return appendTrackOfKind(composition, clipKind == QLatin1String("audio"));
}

int freeAudioTrack(QJsonObject& composition, int start, int end)
{
    const QJsonArray tracks = CompositionView(composition).tracks();
    const QJsonArray clips = CompositionView(composition).clips();
    for (int i = 0; i < int(tracks.size()); ++i) {
        // Named because TrackView keeps a reference and refuses a temporary.
        const QJsonObject record = tracks.at(i).toObject();
        const TrackView track(record);
        if (!track.isAudio() || track.locked())
            continue;
        bool free = true;
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            const ClipView view(clip);
            // 64 bits wide, so adding the duration cannot overflow an int.
            const qint64 clipStart = view.start();
            // Both ranges exclude their end: a clip over [0, 30) leaves [30, 60) free.
            if (view.track() == i && clipStart < end && start < clipStart + view.duration()) {
                free = false;
                break;
            }
        }
        if (free)
            return i;
    }
    return appendTrackOfKind(composition, true);
}

} // namespace Studio
