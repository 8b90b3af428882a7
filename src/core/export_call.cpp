/*
 * Frames each export call on its thread: fixes its settings at the start, keeps its argument text,
 * and turns its outcome into an answer, a cause and, when a log is asked for, one line. Frames on
 * one thread are chained through outer_ and must end in reverse order. DescribeArguments has to
 * run before Finish, which copies the stored text into the line. The host's notice mode and the
 * told-once mark are atomics, shared by the process's threads.
 */
#include "core/export_call.h"

#include <atomic>

#include "core/failure.h"
#include "core/host_hooks.h"

namespace tw {
namespace {
thread_local ExportCall* current_call = nullptr;

// The host's mode as a number, or -1 when the host set none.
std::atomic<int> host_notice_mode{-1};

// Told once for the process: a log refused by every call would otherwise
// fill standard error.
std::atomic<bool> refused_log_told{false};

void TellRefusedLog(Process& process, const std::string& path) {
  // exchange hands back the old value, so when several threads are refused at once just one of
  // them sees false and writes.
  if (refused_log_told.exchange(true)) return;
  process.WriteStandardError(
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
  // kBox is 0, so -1 can never be mistaken for a mode.
  host_notice_mode.store(mode ? static_cast<int>(*mode) : -1);
}

NoticeMode ProcessNoticeMode(Process& process) {
  const int host = host_notice_mode.load();
  if (host >= 0) return static_cast<NoticeMode>(host);
  return NoticeModeOf(process.Environment("TARNWICK_NOTICES"));
}

ExportCall::ExportCall(const char* export_name, std::int64_t files_total)
    : process_(ActiveProcess()),
      outer_(current_call),
      export_name_(export_name),
      notice_mode_(ProcessNoticeMode(process_)),
      log_path_(process_.Environment("TARNWICK_LOG")) {
  // The last call's failure is dropped here, on entry, so texts taken from it do not outlive the
  // next call on this thread.
  ClearFailure();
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
  if (process_.AppendLine(log_path_, Stamped(process_.Stamp(), text) + "\n") !=
      LogAppend::kRefused)
    return;
  // Clearing the path below also makes Finish skip its line.
  TellRefusedLog(process_, log_path_);
  // The rest of the call goes on as if no log were asked for.
  log_path_.clear();
}

std::int32_t ExportCall::Finish(bool succeeded, SystemError* cause) {
  CallLine line;
  line.export_name = export_name_;
  line.arguments = arguments_;
  line.succeeded = succeeded;
  if (!succeeded) {
    // Runs with or without a log, since the failure also supplies the cause; after a success the
    // cause stays as CallLine starts it.
    const Failure& failure = FinishFailure(export_name_);
    line.step = StepName(failure.step);
    line.path = failure.path;
    line.path2 = failure.path2;
    line.side = failure.side;
    line.cause = failure.cause;
  }
  *cause = line.cause;
  if (!log_path_.empty()) {
    if (!succeeded) line.message = process_.SystemMessage(line.cause.native);
    Log(CallLineText(line));
  }
  return succeeded ? 1 : 0;
}

ExportCall* CurrentExportCall() { return current_call; }

}  // namespace tw
