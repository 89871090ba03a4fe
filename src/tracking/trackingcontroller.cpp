#include "tracking/trackingcontroller.h"

#include "project/project.h"

namespace Studio {

TrackingController::TrackingController(Project* owner, QObject* parent)
    : QObject(parent)
    , project(owner)
{
}

TrackingController::~TrackingController() = default;

void TrackingController::cancel()
{
    // nothing runs yet, so there is nothing to stop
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
    project->notify(text);
    return text;
}

} // namespace Studio
