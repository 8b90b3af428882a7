// How the library's notices reach the user of the tool. A prompt waits for
// a key, which only makes sense when someone is at the terminal: a script,
// a pipe or a job must never hang on one.
#pragma once

#include <optional>
#include <string_view>

namespace tarnwick_cli {

enum class NoticeMode { kPrompt, kStderr, kNone };

// The words of --notices=MODE.
std::optional<NoticeMode> NoticeModeNamed(std::string_view name);

// The value of TARNWICK_NOTICES that asks the library for the mode.
const char* EnvironmentValueOf(NoticeMode mode);

// The mode the tool sets, or nothing when the library is left to its own
// choice. The option wins; then a value of TARNWICK_NOTICES that the library
// knows; then the prompt when stdin and stderr are both terminals, and
// stderr otherwise. `interactive` is unknown when the command layer runs
// inside a host's process.
std::optional<NoticeMode> ChosenNoticeMode(std::optional<NoticeMode> option,
                                           const char* environment,
                                           std::optional<bool> interactive);

}  // namespace tarnwick_cli
