// The frame of one export call: what the environment asks of it (how to
// show notices, where to log), the log line it leaves, and the answer with
// its cause. Each export runs inside one; the operations below it reach the
// thread's current one for the notice mode and the log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/log_line.h"
#include "platform/platform.h"

namespace tw {

// How a notice that no handler takes is shown. TARNWICK_NOTICES names one
// of the first three (box, stderr, none); without one of them (no value or
// an unknown one) a notice is a box where someone can answer it and a line
// on stderr otherwise (User::SomeoneCanAnswer).
enum class NoticeMode { kBox, kStandardError, kNone, kBoxWhenAnswerable };
NoticeMode NoticeModeOf(const std::string& value);
// The mode a host sets for the whole process, over TARNWICK_NOTICES;
// nothing gives the variable its say back.
void SetHostNoticeMode(std::optional<NoticeMode> mode);
// The host's mode, or else the variable's.
NoticeMode ProcessNoticeMode(Process& process);

class ExportCall {
 public:
  // files_total as BeginFileCount takes it.
  ExportCall(const char* export_name, std::int64_t files_total);
  ~ExportCall();
  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;

  // The arguments as the log line shows them, made only when logging.
  void DescribeArguments(const std::function<std::string()>& describe);
  // Logs the answer and, after a 0, completes the thread's failure; *cause
  // is what the error slot is to hold.
  std::int32_t Finish(bool succeeded, SystemError* cause);

  NoticeMode notice_mode() const { return notice_mode_; }
  const char* export_name() const { return export_name_; }
  // Appends one line (a newline is added) when logging.
  void Log(const std::string& text);

 private:
  Process& process_;
  ExportCall* outer_;
  const char* export_name_;
  NoticeMode notice_mode_;
  std::string log_path_;
  std::string arguments_;
};

// The calling thread's innermost export call, or null outside one.
ExportCall* CurrentExportCall();

}  // namespace tw
