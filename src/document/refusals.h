#pragma once

// The sentences that more than one subsystem refuses or reports with, each
// written once here so that the same situation reads the same everywhere. A
// sentence only one subsystem says lives in that subsystem's own table.

namespace Studio::refusals {

inline constexpr char kRemoveTimeRemapFirst[] = "時間カーブを解除してからこの操作を行ってください";
inline constexpr char kTrackLocked[] = "トラックがロックされています";
inline constexpr char kLinkedClipLocked[] = "連動するクリップのトラックがロックされています";
inline constexpr char kLinkedTrackLocked[] = "連動するトラックがロックされています";
inline constexpr char kClipLimit[] = "クリップ数の上限（10000）に達しています";
inline constexpr char kMaskLimit[] = "マスクは1つのクリップに4つまでです";
inline constexpr char kBadClipTimeOrTrack[] = "クリップの時間またはトラックが不正です";
inline constexpr char kBadMotionBlur[] = "モーションブラーの設定が不正です";
// Followed by the file's or the asset's name.
inline constexpr char kAssetMissing[] = "素材が見つかりません: ";
inline constexpr char kCaptionFileUnreadable[] = "字幕ファイルを開けません";
inline constexpr char kNoAnalysisEngine[] = "解析エンジンがありません。完全な配布パッケージを使用してください";
inline constexpr char kCancelled[] = "中止しました";

} // namespace Studio::refusals
