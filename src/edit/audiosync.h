#pragma once

// Lining up two recordings of one event by their sound. Pure.

namespace Studio {

struct Envelope;

// The offset in seconds at which b's source time 0 lies on a's time axis, so
// that the sound at a's time s is b's at s - offset: the lag, within
// ±maxSeconds in hundredths, where the two RMS outlines (taken as 100 values a
// second) correlate best over at most their first 120 s; of equal scores the
// earliest lag. 0 when fewer than 200 values can be compared or no lag
// compares at least 100.
double audioSyncOffset(const Envelope& a, const Envelope& b, double maxSeconds);

} // namespace Studio
