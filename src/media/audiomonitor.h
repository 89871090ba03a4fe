#pragma once

#include <QAudioDevice>
#include <QObject>
#include <QString>

namespace Studio {

// Preview audio preferences: output device, preview volume and mute. They never
// touch exported audio.
class AudioMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceId READ deviceId WRITE setDeviceId NOTIFY preferencesChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY preferencesChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY preferencesChanged)

public:
    explicit AudioMonitor(QObject* parent = nullptr);

    // The output whose Base64 id equals deviceId; the system default otherwise.
    QAudioDevice outputDevice() const;
    QString deviceId() const { return preferredDeviceId; }
    double volume() const { return previewVolume; }
    bool muted() const { return previewMuted; }
    void setDeviceId(const QString& id);
    void setVolume(double value);
    void setMuted(bool value);

Q_SIGNALS:
    void preferencesChanged();
    void devicesChanged();
    void routeChanged();
    void statusChanged();
    void testingChanged();

private:
    QString preferredDeviceId;
    double previewVolume = 1.0;
    bool previewMuted = false;
    // pending: device list, status, test tone, back-end choice and settings
};

} // namespace Studio
