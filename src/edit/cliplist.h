#pragma once

// Small readers of a composition's clip list that the timeline commands share.

#include "document/clipview.h"
#include "document/clipwindow.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace Studio::cliplist {

// The index of the first clip with that id; -1 when none has it.
inline qsizetype indexOf(const QJsonArray& clips, const QString& id)
{
    return clipIndex(clips, id);
}

inline int trackOf(const QJsonObject& clip)
{
    return ClipView(clip).track();
}

inline int startOf(const QJsonObject& clip)
{
    return ClipView(clip).start();
}

inline int durationOf(const QJsonObject& clip)
{
    return ClipView(clip).duration();
}

// The first frame after the clip; wide, so that no sum of two read values wraps.
inline qint64 endOf(const QJsonObject& clip)
{
    return clipEnd(clip);
}

} // namespace Studio::cliplist
