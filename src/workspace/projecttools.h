#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

class EditSession;

// Tools over the whole project: collecting it with its media into a package,
// comparing it with a saved version, and the preflight check.
class ProjectTools
{
public:
    explicit ProjectTools(EditSession& session);
    ProjectTools(const ProjectTools&) = delete;
    ProjectTools& operator=(const ProjectTools&) = delete;

    QString collectProject(const QUrl& destination);
    QVariantList compareVersion(const QString& file);
    QVariantList preflight();

private:
    EditSession& session;
};

} // namespace Studio
