#pragma once

#include "platform/gpu.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryDir;

namespace Studio {

class EditSession;

// Where the controller finds its worker and how it keeps it in hand. Start-up
// passes none of it; tests name a stand-in engine folder, adapters of their
// own, another grace time or a worker whose process group cannot be set up.
struct TrackingSetup {
    // Empty: the "tracking" folder beside the program.
    QString engineFolder;
    // Unset: the adapters the system lists.
    std::optional<QList<platform::GraphicsAdapter>> adapters;
    // How long a cancelled worker may take before its whole group is killed.
    int cancelGraceMs = 1500;
    // The worker starts without a process group of its own.
    bool failGroupSetup = false;
};

// Runs image analysis of video clips (tracking, faces, mattes, removal, object
// scans, start-frame detection) in an outside worker: the engine folder's
// Python running "worker.py" on a request file, one run at a time. Progress
// lines on the worker's standard output become the status; when it ends its
// result file is applied to the project, but only if the clip and its source
// file are still what they were at the start.
class TrackingController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(QVariantList devices READ devices CONSTANT)
    Q_PROPERTY(QVariantList scanCategories READ scanCategories NOTIFY changed)
    Q_PROPERTY(QVariantList frameDetections READ frameDetections NOTIFY changed)
    Q_PROPERTY(bool detecting READ detecting NOTIFY changed)
public:
    // Where results go and what a run depends on, on the floor above; an
    // empty entry counts as a refusal.
    struct Services {
        std::function<QVariantMap(const QString& clipId)> trackingSource;
        std::function<bool(const QString& clipId, const QJsonObject& result)> addMotionTrack;
        std::function<QStringList(const QString& clipId, const QJsonArray& tracks, const QString& name, bool privacy)>
            addMotionTracks;
        std::function<bool(const QString& clipId, const QString& path, double start, double end, double fps)> addMatte;
        std::function<bool(const QString& clipId, const QJsonObject& result)> addRemoval;
    };

    explicit TrackingController(EditSession* session, TrackingSetup setup = TrackingSetup(), QObject* parent = nullptr);
    ~TrackingController() override;

    void setServices(Services services);

    bool busy() const { return running; }
    double progress() const { return runProgress; }
    const QString& status() const { return statusText; }
    // Both the engine's interpreter and "worker.py" are there; looks again on every call.
    bool available() const;
    const QVariantList& devices() const { return deviceList; }
    const QVariantList& scanCategories() const { return categories; }
    const QVariantList& frameDetections() const { return detections; }
    bool detecting() const { return running && method == QLatin1String("detectframe"); }

    Q_INVOKABLE bool begin(const QString& source, double startSeconds, double endSeconds, const QVariantList& region,
                           const QString& method, bool confirmed, const QString& backend = QStringLiteral("auto"),
                           int deviceId = -1, int classId = -1, double padding = 0.08);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE QVariantList trainedModels();
    Q_INVOKABLE QStringList trainedLabels(const QString& model);
    Q_INVOKABLE bool beginRemoval(const QString& source, double startSeconds, double endSeconds,
                                  const QVariantList& region, bool confirmed, const QString& backend, int deviceId,
                                  const QVariantList& classIds, const QString& shape, const QString& model,
                                  double padding);
    Q_INVOKABLE bool scanObjects(const QString& source, double startSeconds, double endSeconds,
                                 const QString& backend, int deviceId, const QString& model, const QString& shape);
    Q_INVOKABLE void clearScan();
    Q_INVOKABLE bool detectFrame(const QString& source, double startSeconds, double endSeconds,
                                 const QString& method, const QString& backend, int deviceId);
    Q_INVOKABLE void clearDetections();
    // Face analysis of a whole clip for vertical reframing: its face tracks go
    // into the clip's "motionTracks" without mosaics. False when it cannot start.
    Q_INVOKABLE bool beginReframeFaces(const QString& source);
    // Whether the engine folder holds the network a tracking method needs
    // (YOLO, RF-DETR and object mattes); methods that need none are ready.
    Q_INVOKABLE bool methodReady(const QString& method) const;

    // The folder of the worker, its interpreter and its models.
    QString engineDir() const;
    // State for the project's status hook: "busy", "progress", "status",
    // "available"; "clipId" and "method" while busy; "lastResult" once a run ended.
    QJsonObject automationState() const;
    // Faces with privacy mosaics over a range; empty when started, else a short code.
    QString requestFaceMosaic(const QString& clipId, double from, double to);
    // A person matte of a whole clip; empty when started, else the message shown.
    QString requestMatte(const QString& clipId);
    // A whole-clip analysis (up to ten minutes from its start); sends no
    // message of its own but hands its refusal back through error.
    bool beginOnClip(const QString& source, const QString& method, const QString& mode, QString* error);
    // The model file of a detection preset (relative to the engine folder) or
    // of a custom model (absolute); empty for anything else.
    QString detectionModelPath(const QString& model) const;
    // The worker's process group while it runs, 0 otherwise.
    long long processGroup() const { return group; }

Q_SIGNALS:
    void changed();
    void completed(const QString& source);

private:
    void launch(const QString& program, const QStringList& arguments);
    void workerStarted();
    void workerFailed(QProcess::ProcessError error);
    void readProgress();
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    // What a finished run achieved: its message, whether it succeeded, the
    // count it produced (-1 for none) and whether the project took a result.
    struct Outcome {
        QString message;
        bool ok = false;
        int count = -1;
        bool applied = false;
    };
    // Applies the worker's result object by method.
    Outcome applyResult(const QJsonObject& result);
    // Tells the user why a start was refused; false.
    bool refuse(const QString& message);
    // Ends the worker and everything it started.
    void terminateJob();
    QString previewUrl(const QString& path) const;

    // First, so that it goes last.
    QProcess process;
    EditSession* session;
    TrackingSetup setup;
    Services services;
    std::unique_ptr<QTemporaryDir> requestDir;
    QVariantMap sourceSnapshot;
    QString clipId;
    QString statusText;
    QString errorText;
    QString method;
    QJsonObject lastResult;
    QString deviceLabel;
    QString mode;
    QString matteOutput;
    QString removalOutput;
    QJsonObject extraRequest;
    std::unique_ptr<QTemporaryDir> scanDir;
    QVariantList categories;
    QVariantList detections;
    QMap<QString, QString> stageBackends;
    QVariantList deviceList;
    QByteArray outputBuffer;
    QElapsedTimer elapsed;
    bool running = false;
    bool cancelRequested = false;
    double runProgress = 0;
    long long group = 0;
    // Counts the runs, so a cancel's delayed stop never reaches a later run.
    int runNumber = 0;
};

} // namespace Studio
