/*
 * Creates VA-API devices through FFmpeg and lets tests force and count failures. The two atomics
 * are independent and publish no other data, so relaxed ordering is enough.
 */
#include "platform/hwdecode.h"

#include <QtGlobal>

#include <atomic>

extern "C" {
#include <libavutil/error.h>
}

namespace Studio::platform {

namespace {
std::atomic<bool> forcedFailure{false};
std::atomic<int> attempts{0};
}

AVHWDeviceType hardwareDecodeDeviceType()
{
    return AV_HWDEVICE_TYPE_VAAPI;
}

bool hardwareDecodeAllowed()
{
    return !qEnvironmentVariableIsSet("STUDIO_CPU_DECODE");
}

int createHardwareDecodeDevice(AVBufferRef** device)
{
    *device = nullptr;
    // Counted before the forced failure is looked at, so tests see that attempt too.
    attempts.fetch_add(1, std::memory_order_relaxed);
    if (forcedFailure.load(std::memory_order_relaxed))
        return AVERROR(ENODEV);
    return av_hwdevice_ctx_create(device, hardwareDecodeDeviceType(), nullptr, nullptr, 0);
}

void forceHardwareDeviceFailure(bool fail)
{
    forcedFailure.store(fail, std::memory_order_relaxed);
}

int hardwareDeviceAttempts()
{
    return attempts.load(std::memory_order_relaxed);
}

} // namespace Studio::platform
