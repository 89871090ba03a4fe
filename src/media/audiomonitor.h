#pragma once

#include <QAudioDevice>
#include <QObject>
#include <QString>

class QSettings;

namespace Studio {

// Preview audio preferences: output device, preview volume and mute. They never
// touch exported audio.
class AudioMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY preferencesChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY preferencesChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY preferencesChanged)
    Q_PROPERTY(QString backend READ backend WRITE setBackend NOTIFY preferencesChanged)

public:
    explicit AudioMonitor(QObject* parent = nullptr);

    // The output whose Base64 id equals deviceId; the system default otherwise.
    QAudioDevice outputDevice() const;
    QString deviceId() const { return preferredDeviceId; }
    double volume() const { return previewVolume; }
    bool muted() const { return previewMuted; }
    // The configured media back end, used from the next start.
    QString backend() const { return configuredBackend; }
    void setDeviceId(const QString& id);
    void setVolume(double value);
    void setMuted(bool value);
    void setBackend(const QString& value);

    // The stored preferences ("audio/backend", "audio/deviceId",
    // "audio/deviceName", "audio/volume", "audio/muted"): read once at start,
    // written on every change.
    void loadSettings(QSettings& settings);
    void saveSettings(QSettings& settings) const;

    // The output report for a support request, and the same copied to the clipboard.
    QString audioDiagnostics();
    void copyAudioDiagnostics();

Q_SIGNALS:
    void preferencesChanged();
    void devicesChanged();
    void routeChanged();
    void statusChanged();
    void testingChanged();

private:
    QString preferredDeviceId;
    QString preferredDeviceName;
    QString configuredBackend = QStringLiteral("ffmpeg");
    double previewVolume = 1.0;
    bool previewMuted = false;
    // pending: device list, status, error, test tone, active back end and device-name tracking
};

} // namespace Studio
