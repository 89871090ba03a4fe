#include "media/audiomonitor.h"

#include <QMediaDevices>

#include <algorithm>

namespace Studio {

AudioMonitor::AudioMonitor(QObject* parent)
    : QObject(parent)
{
}

QAudioDevice AudioMonitor::outputDevice() const
{
    if (!preferredDeviceId.isEmpty()) {
        const auto outputs = QMediaDevices::audioOutputs();
        for (const QAudioDevice& device : outputs) {
            if (QString::fromLatin1(device.id().toBase64()) == preferredDeviceId)
                return device;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}

void AudioMonitor::setDeviceId(const QString& id)
{
    if (id == preferredDeviceId)
        return;
    preferredDeviceId = id;
    Q_EMIT preferencesChanged();
    Q_EMIT routeChanged();
}

void AudioMonitor::setVolume(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (value == previewVolume)
        return;
    previewVolume = value;
    Q_EMIT preferencesChanged();
}

void AudioMonitor::setMuted(bool value)
{
    if (value == previewMuted)
        return;
    previewMuted = value;
    Q_EMIT preferencesChanged();
}

} // namespace Studio
