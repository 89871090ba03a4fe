#include "export/delivery.h"

#include "project/editsession.h"
#include "project/pending.h"

#include <QJsonArray>

namespace Studio {

QString Delivery::importLut(const QString& file)
{
    // pending: LUT import and colour match
    logPendingCall("importLut", {file});
    return {};
}

bool Delivery::colorMatch(const QString& targetId, const QString& referenceId)
{
    // pending: LUT import and colour match
    logPendingCall("colorMatch", {targetId, referenceId});
    return false;
}

void Delivery::clearColorMatch(const QString& id)
{
    // pending: LUT import and colour match
    logPendingCall("clearColorMatch", {id});
}


QVariantList Delivery::luts() const
{
    return session.document().value("luts").toArray().toVariantList();
}

} // namespace Studio
