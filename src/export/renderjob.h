#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace Studio {

class MediaStore;

// The render worker's own project for the job's document, made by the floor
// that owns the project object: what a video export reads of it, and the
// object the compositor scene knows as "studio".
class RenderProject
{
public:
    virtual ~RenderProject() = default;
    // The adopted document.
    virtual QJsonObject document() const = 0;
    // Frames of the root composition, and the frame rate.
    virtual int duration() const = 0;
    virtual double fps() const = 0;
    virtual void setFrame(int frame) = 0;
    // The compositor's 16-bit intermediate textures.
    virtual void setHighPrecision(bool enabled) = 0;
    virtual QObject* contextObject() = 0;
};

// What the worker needs from the floors above.
struct RenderWorkerServices {
    // A project over store that has adopted document (relative paths inside
    // baseFolder); null with the reason in *error when it refuses.
    std::function<std::unique_ptr<RenderProject>(std::shared_ptr<MediaStore> store, const QJsonObject& document,
                                                 const QString& baseFolder, QString* error)>
        makeProject;
    // False when this process's platform could not start or gave no OpenGL
    // context: video exports then end at the renderer's start.
    bool gpuAvailable = true;
    // How long the finish waits for the encoder once its output stops growing.
    int encoderFinishLimitMs = 180000;
    // The version written into the files' metadata.
    QString version;
    // Whether a frame that is exactly one opaque picture over the whole
    // canvas goes to the encoder as decoded, without being drawn and read
    // back (the same pixels). Off only to compare the two.
    bool passPictures = true;
    // Told of every status the worker writes, of every render sample with its
    // scene time and the renders it took (0 for a picture passed as decoded),
    // and of every frame sent with the encoder's backlog left and the longest
    // wait for it; for tests and benchmarks. May be empty.
    std::function<void(double progress, const QString& message, bool done, bool ok)> statusWritten;
    std::function<void(int frame, double sceneTime, int renders)> sampleRendered;
    std::function<void(int frame, qint64 backlogBytes, qint64 longestWaitMs)> frameSent;
};

// The export worker: renders the job in jobFolder offscreen and delivers its
// output. Returns 0 when the output was delivered, 1 otherwise; every return
// first writes the job's last status.
int renderJob(const QString& jobFolder, const RenderWorkerServices& services);

} // namespace Studio
