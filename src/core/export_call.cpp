#include "core/export_call.h"

#include <atomic>

#include "core/failure.h"
#include "core/failure_text.h"
#include "core/host_hooks.h"

namespace tw {
namespace {
thread_local ExportCall* current_call = nullptr;

// The host's mode as a number, or -1 when the host set none.
std::atomic<int> host_notice_mode{-1};

// Told once for the process: a log refused by every call would otherwise
// fill standard error.
std::atomic<bool> refused_log_told{false};

void TellRefusedLog(Platform& platform, const std::string& path) {
  if (refused_log_told.exchange(true)) return;
  platform.WriteStandardError(
      "tarnwick: TARNWICK_LOG " + LogText(path) +
      " is not a regular file (a link, a pipe, a device or a folder): "
      "nothing is logged\n");
}

}  // namespace

NoticeMode NoticeModeOf(const std::string& value) {
  if (value == "box") return NoticeMode::kBox;
  if (value == "stderr") return NoticeMode::kStandardError;
  if (value == "none") return NoticeMode::kNone;
  return NoticeMode::kBoxWhenAnswerable;
}

void SetHostNoticeMode(std::optional<NoticeMode> mode) {
  host_notice_mode.store(mode ? static_cast<int>(*mode) : -1);
}

NoticeMode ProcessNoticeMode(Platform& platform) {
  const int host = host_notice_mode.load();
  if (host >= 0) return static_cast<NoticeMode>(host);
  return NoticeModeOf(platform.Environment("TARNWICK_NOTICES"));
}

ExportCall::ExportCall(const char* export_name, std::int64_t files_total)
    : platform_(ActivePlatform()),
      outer_(current_call),
      export_name_(export_name),
      notice_mode_(ProcessNoticeMode(platform_)),
      log_path_(platform_.Environment("TARNWICK_LOG")) {
  ClearFailure();
  // Whatever an earlier call left remembered in the backend is not this
  // call's cause.
  (void)platform_.CauseOf(ErrorFamily::kNoCall, 0);
  BeginFileCount(files_total);
  current_call = this;
}

ExportCall::~ExportCall() { current_call = outer_; }

void ExportCall::DescribeArguments(
    const std::function<std::string()>& describe) {
  if (!log_path_.empty()) arguments_ = describe();
}

void ExportCall::Log(const std::string& text) {
  if (log_path_.empty()) return;
  if (platform_.AppendLine(log_path_, platform_.Stamp() + " " + text + "\n") !=
      LogAppend::kRefused)
    return;
  TellRefusedLog(platform_, log_path_);
  // The rest of the call goes on as if no log were asked for.
  log_path_.clear();
}

std::int32_t ExportCall::Finish(bool succeeded, SystemError* cause) {
  if (succeeded) {
    *cause = SystemError{};
    Log(std::string(export_name_) + "(" + arguments_ + ") = 1");
    return 1;
  }
  const Failure& failure = FinishFailure(export_name_);
  *cause = failure.cause;
  if (!log_path_.empty()) {
    std::string line = std::string(export_name_) + "(" + arguments_ +
                       ") = 0 step=" + StepName(failure.step) +
                       " path=" + LogText(failure.path);
    if (!failure.path2.empty()) line += " path2=" + LogText(failure.path2);
    if (const char* side = CopySideName(failure.side))
      line += " side=" + std::string(side);
    line += " win32=" + std::to_string(failure.cause.win32) +
            " native=" + std::to_string(failure.cause.native) + " " +
            LogText(platform_.SystemMessage(failure.cause.native));
    Log(line);
  }
  return 0;
}

ExportCall* CurrentExportCall() { return current_call; }

std::string LogText(const char* text) {
  if (text == nullptr) return "NULL";
  static const char kDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"' || byte == '\\') {
      quoted.push_back('\\');
      quoted.push_back(*p);
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted.push_back(*p);
    } else {
      quoted += "\\x";
      quoted.push_back(kDigits[byte >> 4]);
      quoted.push_back(kDigits[byte & 0xF]);
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string LogText(const std::string& text) { return LogText(text.c_str()); }

}  // namespace tw
