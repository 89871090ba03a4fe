/*
 * Holds the timeline's own settings and its callback to the floor above. The setters report
 * whether the value changed, so a caller can skip needless updates.
 */
#include "edit/timeline.h"

#include <algorithm>
#include <utility>

namespace Studio {
namespace {

constexpr int kMinViewMinutes = 1;
constexpr int kMaxViewMinutes = 120;

} // namespace

Timeline::Timeline(EditSession& owner)
    : session(owner)
{
}

void Timeline::setServices(Services given)
{
    services = std::move(given);
}

void Timeline::templatesChanged() const
{
    if (services.templatesChanged)
        services.templatesChanged();
}

bool Timeline::setSeparateAudio(bool enabled)
{
    if (separateAudioOn == enabled)
        return false;
    separateAudioOn = enabled;
    return true;
}

bool Timeline::setViewMinutes(int minutes)
{
    // Clamped before the comparison: at 120 minutes, a request for 500 changes nothing and returns
    // false.
    minutes = std::clamp(minutes, kMinViewMinutes, kMaxViewMinutes);
    if (timelineViewMinutes == minutes)
        return false;
    timelineViewMinutes = minutes;
    return true;
}

} // namespace Studio
