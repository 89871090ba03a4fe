#pragma once

#include <functional>

namespace Studio::platform {

// Runs check in a forked copy of this process and gives its exit code, or -1
// when the copy was ended by a signal (an abort among them) or had not
// finished after timeoutMs (it is then killed). For a question whose wrong
// answer would end the asking process, asked before it has started threads.
// The copy writes no core file.
int exitCodeOfForkedCheck(const std::function<int()>& check, int timeoutMs);

} // namespace Studio::platform
