#pragma once

// The sentences tracking says in more than one place, each written once.
// Those other subsystems say too are in document/refusals.h.

namespace Studio::trackingmessages {

inline constexpr char kOtherAnalysisRunning[] = "別の解析を実行中です";

} // namespace Studio::trackingmessages
