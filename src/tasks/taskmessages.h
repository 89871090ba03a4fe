#pragma once

// The sentences the media tasks say in more than one place, each written once.
// Those other subsystems say too are in document/refusals.h.

namespace Studio::taskmessages {

inline constexpr char kOutsideSource[] = "素材の範囲内にクリップをトリミングしてください";

} // namespace Studio::taskmessages
