#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace Studio {

class EditSession;

// Bringing files into the open project: probing them, adding them as assets,
// placing them on the timeline, and subtitle files as text clips.
class MediaImport
{
public:
    explicit MediaImport(EditSession& session);
    MediaImport(const MediaImport&) = delete;
    MediaImport& operator=(const MediaImport&) = delete;

    void importFiles(const QVariantList& files);
    QString importCloudFile(const QString& file, const QString& cloudId, const QString& sha);
    void importAndPlace(const QVariantList& files, int track, int frame);
    void importSubtitles(const QString& file);

private:
    EditSession& session;
};

} // namespace Studio
