#include "tracking/trackingcontroller.h"

#include "project/editsession.h"
#include "project/pending.h"

namespace Studio {

TrackingController::TrackingController(EditSession* owner, QObject* parent)
    : QObject(parent)
    , session(owner)
{
}

TrackingController::~TrackingController() = default;

void TrackingController::cancel()
{
    // nothing runs yet, so there is nothing to stop
}

bool TrackingController::beginReframeFaces(QString clipId)
{
    // pending: face analysis for reframing through the worker
    logPendingCall("beginReframeFaces", {clipId});
    session->notify(QStringLiteral("解析エンジンを利用できません"));
    return false;
}

QJsonObject TrackingController::automationState() const
{
    // pending: the engine folder test; no analysis engine can run yet
    return QJsonObject{{"busy", false}, {"progress", 0.0}, {"status", QString()}, {"available", false}};
}

QString TrackingController::requestFaceMosaic(const QString&, double, double)
{
    // pending: face analysis through the worker
    return QStringLiteral("analysis_unavailable");
}

QString TrackingController::requestMatte(const QString&)
{
    // pending: person matte analysis through the worker
    const QString text = QStringLiteral("解析エンジンを利用できません");
    session->notify(text);
    return text;
}

} // namespace Studio
