#pragma once

// A session with its timeline and clip animation over the small documents of
// the timeline tests; the animation places clips through the timeline and
// counts the stops and dropped audio previews that its edits ask for.

#include "animation/clipanimation.h"
#include "edit/timelinefixtures.h"

namespace animationfixtures {

struct Bench : timelinefixtures::Bench {
    Studio::ClipAnimation animation{session};
    int stops = 0;
    int audioDrops = 0;

    explicit Bench(const QList<QJsonObject>& clips = {})
        : timelinefixtures::Bench(clips)
    {
        Studio::EditSession::Services sessionNeeds;
        sessionNeeds.stopPlayback = [this] { ++stops; };
        session.setServices(sessionNeeds);
        Studio::ClipAnimation::Services animationNeeds;
        animationNeeds.discardAudioPreview = [this] { ++audioDrops; };
        animationNeeds.appendClip = [this](const QJsonObject& clip) { return timeline.appendClip(clip); };
        animation.setServices(animationNeeds);
    }

    int undoSteps() const { return int(session.undoStack().size()); }
};

} // namespace animationfixtures
