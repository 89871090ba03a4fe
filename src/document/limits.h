#pragma once

// The document's limits, each under one name. Every reader, writer and view of
// the document that needs one of them takes it from here. Pure.

namespace Studio {

// A composition is at most this many frames long; frames count 0 .. kMaxFrames - 1,
// and so does the playhead.
constexpr int kMaxFrames = 10368000;
constexpr int kLastFrame = kMaxFrames - 1;

// A clip plays its source at this many source frames per timeline frame at
// least and at most.
constexpr double kMinClipSpeed = 0.1;
constexpr double kMaxClipSpeed = 8;

// Compositions nest at most this deep below the one shown.
constexpr int kMaxNestingDepth = 8;

// Clips of one composition; the read models also build at most this many render
// layers for a whole nested tree.
constexpr int kMaxClipsPerComposition = 10000;

// Tracks of one composition.
constexpr int kMaxTracksPerComposition = 64;

// Compositions of one document.
constexpr int kMaxCompositions = 1000;

// One audio mix run: at most this many segments (inputs), fewer when time
// remapping cuts clips into pieces, at most this much reversed source, and an
// argument list of at most this many characters by the mix graph's count.
constexpr int kMaxAudioSegments = 4096;
constexpr int kMaxRemappedAudioSegments = 256;
constexpr double kMaxReversedAudioSeconds = 120;
constexpr int kMaxAudioMixArgumentChars = 28000;

// Assets of one document: each is probed or registered when the document opens.
constexpr int kMaxAssets = 20000;

} // namespace Studio
