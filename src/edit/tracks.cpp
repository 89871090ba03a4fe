/*
 * Changes a composition's track list: switching a flag, setting volume and pan, or appending a
 * track. Each command reads the composition from the session, returns silently on input it cannot
 * use, and hands a finished record to storeTrack, which commits it. None of them looks at the
 * track's lock, so a locked track can still be unlocked here.
 */
#include "edit/timeline.h"

#include "document/compositionview.h"
#include "document/limits.h"
#include "document/trackchoice.h"
#include "document/trackview.h"
#include "edit/compositionstep.h"
#include "project/editsession.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {


// Writes the composition with the track at index replaced, as one undoable
// change that cannot make the document invalid.
void storeTrack(EditSession& session, QJsonObject composition, int index, const QJsonObject& track)
{
    QJsonArray tracks = CompositionView(composition).tracks();
    // An index equal to the size appends; any other must name an existing track, which the callers
    // check first.
    if (index == tracks.size())
        tracks.append(track);
    else
        tracks[index] = track;
    CompositionView::setTracks(composition, tracks);
    commitComposition(session, composition, {}, EditSession::Check::Trusted);
}

} // namespace

void Timeline::setTrackFlag(int track, const QString& flag, bool enabled)
{
    const QJsonObject composition = session.composition();
    const QJsonArray tracks = CompositionView(composition).tracks();
    if (track < 0 || track >= tracks.size())
        return;
    // The flag becomes a key in the record, so any other string would write a foreign field.
    if (flag != TrackView::kVisible && flag != TrackView::kMuted && flag != TrackView::kLocked
        && flag != TrackView::kSolo)
        return;
    QJsonObject record = tracks.at(track).toObject();
    // A write of the value the track already has is no edit.
    if (record.value(flag) == QJsonValue(enabled))
        return;
    // An absent flag is not equal to false, so switching it off writes an explicit false.
    record[flag] = enabled;
    storeTrack(session, composition, track, record);
}

void Timeline::setTrackMix(int track, double volume, double pan)
{
    const QJsonObject composition = session.composition();
    const QJsonArray tracks = CompositionView(composition).tracks();
    if (track < 0 || track >= tracks.size() || !std::isfinite(volume) || !std::isfinite(pan))
        return;
    // Clamping comes before the comparison: asking for 3.0 on a track already at 2.0 is no edit.
    volume = std::clamp(volume, 0.0, 2.0);
    pan = std::clamp(pan, -1.0, 1.0);
    QJsonObject record = tracks.at(track).toObject();
    if (TrackView(record).volume() == volume && TrackView(record).pan() == pan)
        return;
    // Volume 1 and pan 0 are stored by leaving the key out.
    if (volume == 1)
        record.remove(TrackView::kVolume);
    else
        TrackView::setVolume(record, volume);
    if (pan == 0)
        record.remove(TrackView::kPan);
    else
        TrackView::setPan(record, pan);
    storeTrack(session, composition, track, record);
}

void Timeline::addTrack(bool audio)
{
    const QJsonObject composition = session.composition();
    const int count = int(CompositionView(composition).tracks().size());
    if (count >= kMaxTracksPerComposition)
        return;
    // The number counts tracks of both kinds: after two video tracks, the first audio track is
    // named 音声 3.
    const QString prefix = audio ? QStringLiteral("音声 ") : QStringLiteral("映像 ");
    storeTrack(session, composition, count, newTrackRecord(prefix + QString::number(count + 1), audio));
}

} // namespace Studio
