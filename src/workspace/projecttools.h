#pragma once

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace Vornhelm {
class ProjectSafety;
}

namespace Studio {

class ClipAnimation;
class EditSession;

// Tools over the whole project: collecting it with its media into a package,
// comparing it with a saved version, and the preflight check. None of them
// changes the project; each answers with its result alone.
class ProjectTools
{
public:
    ProjectTools(EditSession& session, Vornhelm::ProjectSafety& safety, ClipAnimation& animation);
    ProjectTools(const ProjectTools&) = delete;
    ProjectTools& operator=(const ProjectTools&) = delete;

    // Copies the document in memory and every media, LUT and matte file it
    // names into an empty folder, each file under its SHA-256 and verified
    // after the copy, with a manifest; the text to show.
    QString collectProject(const QUrl& destination);
    // The differences from a verified history copy to the document in memory.
    QVariantList compareVersion(const QString& file);
    // What a machine can check before delivery, as findings with a severity.
    QVariantList preflight();

private:
    EditSession& session;
    Vornhelm::ProjectSafety& safety;
    ClipAnimation& animation;
};

// One file of a collection: copies source into folder's "media/" under its
// digest (once per absolute path, recorded in copies), verifies the copy and
// lists it in files. Returns the package-relative name, or the source path
// with *error set.
QString collectMediaFile(const QString& source, QHash<QString, QString>& copies, QString* error,
                         const QString& folder, QJsonArray& files);

// Appends one finding to a preflight list.
void preflightItem(QVariantList& findings, const QString& severity, const QString& message);

} // namespace Studio
