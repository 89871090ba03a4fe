#include "edit/timeline.h"

#include "document/clipnames.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/parenting.h"
#include "edit/cliplist.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <limits>

namespace Studio {
namespace {

using json::readInt;
using json::readText;
using namespace timelinemessages;

} // namespace

void Timeline::addComposition(const QString& id)
{
    const QJsonObject compositions = session.document().value("compositions").toObject();
    if (id == session.currentComposition() || !compositions.contains(id))
        return;
    const QJsonObject shown = compositions.value(id).toObject();
    QJsonObject clip = session.newClip(QStringLiteral("composition"));
    clip["name"] = shown.value("name");
    clip["duration"] = readInt(shown.value("duration"), 1);
    clip["compositionId"] = id;
    clip["track"] = std::min(int(session.composition().value("tracks").toArray().size()) - 1, 2);
    // A cycle through the new clip fails the document check of the placement.
    session.commitEdit([&] { appendClip(clip); });
}

void Timeline::makeComposition()
{
    const QJsonObject selected = session.selectedClip();
    if (selected.isEmpty())
        return;
    const QStringList ids = session.withLinkedClips(session.selectedIds());
    const QSet<QString> gathering(ids.cbegin(), ids.cend());

    QJsonObject composition = session.composition();
    const QJsonArray clips = composition.value("clips").toArray();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!gathering.contains(readText(clip.value("id"))) && gathering.contains(parentClipId(clip))) {
            session.notify(kParentWithChild);
            return;
        }
    }

    QJsonArray gathered;
    QJsonArray remaining;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 end = 0;
    QJsonObject templateClip = selected;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (!gathering.contains(readText(clip.value("id")))) {
            remaining.append(clip);
            continue;
        }
        if (trackLocked(composition, cliplist::trackOf(clip))) {
            session.notify(kLinkedTrackLocked);
            return;
        }
        gathered.append(clip);
        first = std::min<qint64>(first, cliplist::startOf(clip));
        end = std::max(end, cliplist::endOf(clip));
        if (readText(clip.value("type")) == QLatin1String("video"))
            templateClip = clip;
    }
    if (gathered.isEmpty())
        return;

    QHash<QString, QString> newIds;
    for (const QJsonValue& value : gathered)
        newIds.insert(readText(value.toObject().value("id")), newId());
    for (auto it = gathered.begin(); it != gathered.end(); ++it) {
        QJsonObject clip = it->toObject();
        clip["id"] = newIds.value(readText(clip.value("id")));
        remapParentBinding(clip, newIds);
        clip["start"] = cliplist::startOf(clip) - first;
        *it = clip;
    }

    const QString nestedId = newId();
    const QString name = gatheredCompositionName(readText(templateClip.value("name")));
    QJsonObject nested = composition;
    nested["id"] = nestedId;
    nested["name"] = name;
    nested["duration"] = end - first;
    nested.remove(QStringLiteral("markers"));
    nested["clips"] = gathered;

    QJsonObject holder = session.newClip(QStringLiteral("composition"));
    holder["id"] = templateClip.value("id");
    holder["name"] = name;
    holder["start"] = first;
    holder["duration"] = end - first;
    holder["track"] = templateClip.value("track");
    holder["compositionId"] = nestedId;
    remaining.append(holder);
    composition["clips"] = remaining;

    session.commitEdit([&] {
        session.pushUndo();
        QJsonObject compositions = session.document().value("compositions").toObject();
        compositions.insert(nestedId, nested);
        session.editDocument()["compositions"] = compositions;
        session.storeComposition(composition);
        session.setSelection(holder.value("id").toString());
        session.markChanged();
    });
}

} // namespace Studio
