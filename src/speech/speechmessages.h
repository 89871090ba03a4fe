#pragma once

// The sentences the speech subsystem says in more than one place, each written once.
// Those other subsystems say too are in document/refusals.h.

namespace Studio::speechmessages {

inline constexpr char kSelectSoundClip[] = "動画・音声のクリップを選択してください";
inline constexpr char kNoSoundInAsset[] = "このクリップの素材には音声がありません";
inline constexpr char kTranscribing[] = "文字起こしを実行中です";
inline constexpr char kSoundNotExtracted[] = "音声を取り出せませんでした";
inline constexpr char kTranscriptionFailed[] = "文字起こしに失敗しました";

} // namespace Studio::speechmessages
