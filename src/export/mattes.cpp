#include "export/delivery.h"

#include "project/pending.h"

namespace Studio {

void Delivery::clearMatte(const QString& id)
{
    // pending: person mattes and object-removal results
    logPendingCall("clearMatte", {id});
}

void Delivery::clearRemoval(const QString& id)
{
    // pending: person mattes and object-removal results
    logPendingCall("clearRemoval", {id});
}

} // namespace Studio
