#pragma once

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/hwcontext.h>
}

namespace Studio::platform {

// The hardware decoding device of this platform: VA-API on the default render
// node or display. Decoders ask for it only when hardware decoding is allowed
// and fall back to software whenever it cannot be made.

// The FFmpeg device type whose codec configurations the decoders look for.
AVHWDeviceType hardwareDecodeDeviceType();

// False when STUDIO_CPU_DECODE is set to any value, even an empty one.
bool hardwareDecodeAllowed();

// Creates a device of that type on the default adapter with no options; FFmpeg's
// result code (negative on failure, *device left null).
int createHardwareDecodeDevice(AVBufferRef** device);

// For tests of the software fallback: while forced, every device creation fails
// as if the machine had no such adapter.
void forceHardwareDeviceFailure(bool fail);

// How many device creations were attempted in this process (forced failures included).
int hardwareDeviceAttempts();

} // namespace Studio::platform
