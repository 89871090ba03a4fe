#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace Studio {

class EditSession;

// Runs image analysis of video clips (tracking, faces, mattes) in an outside
// worker process and applies its results to the project.
class TrackingController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
public:
    explicit TrackingController(EditSession* session, QObject* parent = nullptr);
    ~TrackingController() override;

    bool busy() const { return false; }
    double progress() const { return 0; }
    QString status() const { return {}; }

    Q_INVOKABLE void cancel();
    // Face analysis of a whole clip for vertical reframing: its face tracks go
    // into the clip's "motionTracks" without mosaics. False when it cannot start.
    Q_INVOKABLE bool beginReframeFaces(QString clipId);

    // State for the project's status hook: "busy", "progress", "status", "available".
    QJsonObject automationState() const;
    // Faces with privacy mosaics over a range; empty when started, else an error code.
    QString requestFaceMosaic(const QString& clipId, double from, double to);
    // A person matte of a whole clip; empty when started, else the message shown.
    QString requestMatte(const QString& clipId);

Q_SIGNALS:
    void changed();

private:
    EditSession* session;
    // pending: the worker process and its protocol, the analysis starts and the result handling
};

} // namespace Studio
