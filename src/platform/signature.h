#pragma once

#include <QByteArray>

namespace Studio::platform {

// True when signature is a valid ECDSA P-256 signature of the SHA-256 digest of
// message by the key publicPoint. publicPoint is the uncompressed point (the
// byte 4, then X and Y, 32 bytes each); signature is r followed by s, 32 bytes
// each, big-endian. A point off the curve, or any other malformed input, is
// simply not valid.
bool verifyP256Signature(const QByteArray& publicPoint, const QByteArray& message, const QByteArray& signature);

} // namespace Studio::platform
