#pragma once

// The sentences the export queue and its jobs say in more than one place, each written once.
// Those other subsystems say too are in document/refusals.h.

namespace Studio::exportmessages {

inline constexpr char kExistingFileKept[] = "既存ファイルを保護しました。別の保存名を指定してください";
inline constexpr char kCancellingExport[] = "書き出しを中止しています";
// The job client's and the start-up clean-up's words for a worker that ended
// without its last status.
inline constexpr char kWorkerCrashed[] = "書き出しプロセスが異常終了しました。ジョブログを確認してください";

} // namespace Studio::exportmessages
