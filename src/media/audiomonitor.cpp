#include "media/audiomonitor.h"

#include "media/mediabackend.h"

#include <QMediaDevices>
#include <QSettings>

#include <algorithm>
#include <cmath>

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

void AudioMonitor::setBackend(const QString& value)
{
    const QString normalized = normalizedMediaBackend(value);
    if (normalized == configuredBackend)
        return;
    configuredBackend = normalized;
    Q_EMIT preferencesChanged();
}

void AudioMonitor::loadSettings(QSettings& settings)
{
    configuredBackend = normalizedMediaBackend(settings.value(QStringLiteral("audio/backend")).toString());
    preferredDeviceId = settings.value(QStringLiteral("audio/deviceId")).toString();
    preferredDeviceName = settings.value(QStringLiteral("audio/deviceName"), QStringLiteral("保存した出力先")).toString();
    const double volume = settings.value(QStringLiteral("audio/volume"), 1.0).toDouble();
    previewVolume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    previewMuted = settings.value(QStringLiteral("audio/muted"), false).toBool();

    Q_EMIT devicesChanged();
    Q_EMIT routeChanged();
    Q_EMIT statusChanged();
    Q_EMIT preferencesChanged();
}

void AudioMonitor::saveSettings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("audio/backend"), configuredBackend);
    settings.setValue(QStringLiteral("audio/deviceId"), preferredDeviceId);
    settings.setValue(QStringLiteral("audio/deviceName"), preferredDeviceName);
    settings.setValue(QStringLiteral("audio/volume"), previewVolume);
    settings.setValue(QStringLiteral("audio/muted"), previewMuted);
}

} // namespace Studio
