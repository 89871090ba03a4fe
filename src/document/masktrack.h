#pragma once

// A clip's mask-track link: where the linked motion track puts the masks at a
// frame. Pure: no project header; it only reads the document it is given.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace Studio {

struct MaskTrackPoint {
    double x = 0;
    double y = 0;
    bool found = false;
};

// The tracked centre of track trackId of clip sourceId (searched in every
// composition) at a timeline frame: the last valid sample at or before the
// source time (within 1e-7 s), blended towards the next one when that is valid
// too. Before the first sample the first one counts; through lost samples the
// last valid one holds. Not found without such a clip, track or valid sample.
MaskTrackPoint sampleMotionTrack(const QJsonObject& document, const QString& sourceId, const QString& trackId,
                                 double frame);

// For a clip with a non-empty "maskTrack": "maskDx" and "maskDy", the tracked
// point minus the link's reference point, in units of the clip's content box.
// Both stay absent when the track yields no point at the frame.
void applyMaskTrack(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample);

} // namespace Studio
