#pragma once

// The sentences the export queue says in more than one place, each written once.
// Those other subsystems say too are in document/refusals.h.

namespace Studio::exportmessages {

inline constexpr char kExistingFileKept[] = "既存ファイルを保護しました。別の保存名を指定してください";
inline constexpr char kCancellingExport[] = "書き出しを中止しています";

} // namespace Studio::exportmessages
