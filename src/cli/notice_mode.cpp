/*
 * Three lookups scan one constant table, by option word, by mode or by environment word, the last
 * only when no option was given.
 */
#include "cli/notice_mode.h"

namespace tarnwick_cli {
namespace {

// The words the tool takes, and the library's own word for each.
struct Named {
  std::string_view option;
  // Must view a null-terminated literal, since EnvironmentValueOf hands out its data() as a C
  // string.
  std::string_view environment;
  NoticeMode mode;
};

constexpr Named kModes[] = {{"prompt", "box", NoticeMode::kPrompt},
                            {"stderr", "stderr", NoticeMode::kStderr},
                            {"none", "none", NoticeMode::kNone}};

}  // namespace

std::optional<NoticeMode> NoticeModeNamed(std::string_view name) {
  for (const Named& named : kModes)
    if (named.option == name) return named.mode;
  return std::nullopt;
}

const char* EnvironmentValueOf(NoticeMode mode) {
  for (const Named& named : kModes)
    if (named.mode == mode) return named.environment.data();
  // Reached only by a value outside the enumerators, as each of them has a row.
  return "box";
}

std::optional<NoticeMode> ChosenNoticeMode(std::optional<NoticeMode> option,
                                           const char* environment,
                                           std::optional<bool> interactive) {
  if (option) return option;
  // Matches the library's words exactly: "box" leaves the variable as it is, while "prompt" or an
  // empty value falls through to the terminal test.
  if (environment != nullptr)
    for (const Named& named : kModes)
      if (named.environment == environment) return std::nullopt;
  if (!interactive) return std::nullopt;
  return *interactive ? NoticeMode::kPrompt : NoticeMode::kStderr;
}

}  // namespace tarnwick_cli
