#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

namespace Studio {

class EditSession;
class MediaStore;

// One entry of a file list QML hands over, as a path: nested variants are
// unwrapped, a URL gives its local path (or its text when it is not a local
// file), any other value is taken as text with a local file URL made a path.
QString filePathFromVariant(const QVariant& entry);

// Bringing files into the open project: probing them and adding them as
// assets, placing them on the timeline, and subtitle files as text clips. Each
// import is one undo step, or none when it adds nothing; the outcome is told
// through the session's message. New assets are registered with the media
// store at once. GUI thread; each file's headers are read while the call runs.
class MediaImport
{
public:
    // What placing needs from timeline editing; an empty entry is never
    // called (without them a video is placed without its sound).
    struct Services {
        // Whether a placed video with sound gets its sound as a linked audio clip.
        std::function<bool()> separateAudio;
        // The clip, and for a video with sound its linked audio clip; the
        // composition may gain an audio track for it.
        std::function<QList<QJsonObject>(QJsonObject& composition, const QJsonObject& clip)> withLinkedAudio;
    };

    MediaImport(EditSession& session, MediaStore& store);
    MediaImport(const MediaImport&) = delete;
    MediaImport& operator=(const MediaImport&) = delete;

    void setServices(Services services);

    // Files as assets, without clips; a file already in the project is skipped.
    // Whether any asset was added, and so one undo step made.
    bool importFiles(const QVariantList& files);
    // A file from a cloud library as an asset that remembers its cloud identity;
    // the asset's id, existing or new, or empty when the file cannot be probed.
    QString importCloudFile(const QString& file, const QString& cloudId, const QString& sha);
    // Files as assets and clips from frame on, on the nearest track that takes
    // them, end to end per track; a file already in the project is placed as
    // that asset.
    void importAndPlace(const QVariantList& files, int track, int frame);
    // An SRT file's cues as text clips on the caption track.
    void importSubtitles(const QString& file);
    // Points an asset at another existing file (no undo step); false when the
    // file or the asset is not there.
    bool relinkAsset(const QString& assetId, const QString& file);

private:
    // The probed record of each file in order, as new assets appended to
    // assets (or, with reuse, the asset already there), and the probe's error
    // texts; every failure is recorded for diagnostics.
    struct Probed {
        QList<QJsonObject> records;
        QList<QJsonObject> added;
        QStringList errors;
    };
    Probed probeFiles(const QVariantList& files, QJsonArray& assets, bool reuse);

    EditSession& session;
    MediaStore& store;
    Services services;
};

} // namespace Studio
