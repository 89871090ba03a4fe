#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

namespace Studio {

class EditSession;
class MediaStore;

// The project's LUT records: .cube files imported into the project, and the
// colour match that fits one clip's colours to another's.
class ProjectLuts
{
public:
    struct Services {
        // Colour match measures frames through the store. Held weakly: the
        // project owns it.
        std::weak_ptr<MediaStore> media;
    };

    explicit ProjectLuts(EditSession& session);
    ProjectLuts(const ProjectLuts&) = delete;
    ProjectLuts& operator=(const ProjectLuts&) = delete;

    void setServices(Services services);

    QString importLut(const QString& file);
    bool colorMatch(const QString& targetId, const QString& referenceId);
    void clearColorMatch(const QString& id);
    QVariantList luts() const;
    QString lutPath(const QString& id) const;

private:
    EditSession& session;
    Services services;
};

} // namespace Studio
