#pragma once

// The sentences the media subsystem says in more than one place, each written once.
// Those other subsystems say too are in document/refusals.h.

namespace Studio::mediamessages {

// Followed by the reason or the folder.
inline constexpr char kWorkFolderUnwritable[] = "作業フォルダに書き込めません：";
inline constexpr char kFrameUnreadable[] = "指定フレームを読み出せません";

} // namespace Studio::mediamessages
