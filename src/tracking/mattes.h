#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Studio {

class EditSession;
class MediaStore;

// Person mattes and object removals: the tracking worker's results stored on
// clips, and taking them off again.
class Mattes
{
public:
    // An empty entry is never called.
    struct Services {
        // Mattes and removals register their files in the store. Held weakly:
        // the project owns it.
        std::weak_ptr<MediaStore> media;
        // The tracking source snapshot of a clip: empty unless the clip can be
        // analysed, which a removal result needs.
        std::function<QVariantMap(const QString& clipId)> trackingSource;
    };

    explicit Mattes(EditSession& session);
    Mattes(const Mattes&) = delete;
    Mattes& operator=(const Mattes&) = delete;

    void setServices(Services services);

    // Results of the tracking worker, applied by its result handler: a matte
    // video of a clip's source seconds start to end, and a clean video that
    // replaces part of a clip's media. Each is one undoable edit; false when
    // refused, with nothing stored. A clip on a locked track refuses the whole
    // result.
    bool addMatte(const QString& clipId, const QString& path, double start, double end, double fps);
    bool addRemoval(const QString& clipId, const QJsonObject& result);
    void clearMatte(const QString& id);
    void clearRemoval(const QString& id);

private:
    EditSession& session;
    Services services;
};

} // namespace Studio
