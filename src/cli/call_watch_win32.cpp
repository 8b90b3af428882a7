// The DLL keeps its export table to the six operations, so the tool learns
// what a native host is told through other ways:
// - the cause from GetLastError, read the moment the export returns;
// - the failing step and its paths from the library's own log line: the
//   tool points TARNWICK_LOG at a file of its own for the call (or reads
//   what the call added to the user's log), and takes its own line, the one
//   with its process and thread;
// - the files copied from its own listing of what the call copies, in the
//   order the call copies them (the same search and the same joins), up to
//   the file the log names as failed. So the --verbose lines come after the
//   call rather than as it goes, and --progress shows nothing on the way.
#include <windows.h>

#include <string_view>
#include <utility>
#include <vector>

#include "cli/call_report.h"
#include "cli/call_watch.h"
#include "core/failure_text.h"
#include "core/log_line.h"
#include "core/path_text.h"
#include "core/walk_rules.h"
#include "platform/win32/win32_ansi_rules.h"

namespace tarnwick_cli {
namespace {

constexpr char kLogVariable[] = "TARNWICK_LOG";

const tw::TextRules& kRules = tw::win32::kAnsiRules;

using Copies = std::vector<std::pair<std::string, std::string>>;

// The copies the call makes when nothing fails, in its order.
Copies PlannedCopies(const Request& request) {
  Copies copies;
  switch (request.operation) {
    case Operation::kCopy:
      copies.emplace_back(request.sources[0], request.destination);
      break;
    case Operation::kCopyFiles:
      for (const std::string& source : request.sources)
        copies.emplace_back(
            source, tw::JoinTrimmed(request.destination,
                                    tw::NameOf(source, kRules), kRules));
      break;
    case Operation::kCopyFolder: {
      // The folder copy's walk: its visible files in the order listed, up to
      // a name that is not one component, at which the copy stops.
      const std::string& source = request.sources[0];
      WIN32_FIND_DATAA found;
      const HANDLE search = FindFirstFileA((source + "\\*.*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) break;
      do {
        const std::string name = found.cFileName;
        const tw::EntryFate fate = tw::FateOf(
            tw::WalkTakes::kVisibleFiles, name, found.dwFileAttributes, kRules);
        if (fate == tw::EntryFate::kNotOneComponent) break;
        if (fate == tw::EntryFate::kTaken)
          copies.emplace_back(
              tw::JoinTrimmed(source, name, kRules),
              tw::JoinTrimmed(request.destination, name, kRules));
      } while (FindNextFileA(search, &found));
      FindClose(search);
      break;
    }
    case Operation::kCheck:
    case Operation::kMkdir:
      break;
  }
  return copies;
}

std::string Variable(const char* name) {
  char value[MAX_PATH * 2];
  const DWORD got = GetEnvironmentVariableA(name, value, sizeof value);
  return got > 0 && got < sizeof value ? std::string(value, got) : "";
}

std::string ReadFrom(const std::string& path, LONGLONG offset) {
  std::string text;
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  LARGE_INTEGER start;
  start.QuadPart = offset;
  SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    text.append(chunk, got);
  CloseHandle(file);
  return text;
}

LONGLONG SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return 0;
  return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The failure the call logged: the last line that is this thread's and a
// call's 0.
bool ParseFailure(const std::string& log, tw::CallLine* failure) {
  const unsigned long pid = GetCurrentProcessId();
  const unsigned long tid = GetCurrentThreadId();
  bool found = false;
  for (std::size_t start = 0; start < log.size();) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    tw::StampedLine stamped;
    tw::CallLine line;
    if (tw::ParseStamped(std::string_view(log).substr(start, end - start),
                         &stamped) &&
        stamped.pid == pid && stamped.tid == tid &&
        tw::ParseCallLine(stamped.text, &line) && !line.succeeded) {
      *failure = std::move(line);
      found = true;
    }
    start = end + 1;
  }
  return found;
}

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD size = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = size > 0 && text != nullptr ? text : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' ||
          message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : message;
}

class LoggedWatch final : public CallWatch {
 public:
  LoggedWatch(const Request& request, CallListener* listener)
      : request_(request), listener_(listener) {
    if (listener_ != nullptr) planned_ = PlannedCopies(request);
  }

  std::int32_t Run(const std::function<std::int32_t()>& call) override {
    std::string log = Variable(kLogVariable);
    std::string own_log;
    if (log.empty()) {
      char folder[MAX_PATH];
      char name[MAX_PATH];
      if (GetTempPathA(sizeof folder, folder) != 0 &&
          GetTempFileNameA(folder, "twl", 0, name) != 0) {
        own_log = log = name;
        SetEnvironmentVariableA(kLogVariable, log.c_str());
      }
    }
    const LONGLONG offset = log.empty() ? 0 : SizeOf(log);
    const std::int32_t answer = call();
    error_ = GetLastError();
    const bool logged =
        !log.empty() && ParseFailure(ReadFrom(log, offset), &failure_);
    logged_ = answer == 0 && logged;
    if (!own_log.empty()) {
      SetEnvironmentVariableA(kLogVariable, nullptr);
      DeleteFileA(own_log.c_str());
    }
    if (listener_ != nullptr) Replay(answer);
    SetLastError(error_);
    return answer;
  }

  std::string Explain() const override {
    const std::string why = logged_ && !failure_.message.empty()
                                ? failure_.message
                                : SystemMessage(error_);
    const std::string path = logged_ ? failure_.path : Operand();
    const std::string step = logged_ ? failure_.step : StepOf();
    if (step == "copy") {
      const std::string target =
          logged_ ? failure_.path2 : request_.destination;
      const tw::CopySide side =
          logged_ ? failure_.side : tw::CopySide::kUnknown;
      if (side == tw::CopySide::kTarget) {
        if (DestinationUnmade())
          return "cannot create folder " + QuotedPath(request_.destination) +
                 ": " + why;
        const std::uint32_t marks = RefusedMarks(target);
        if (marks != 0) return tw::RefusedTargetText(target, marks, kRules);
      }
      return tw::CopyFailureText(side, path, target, why, kRules) +
             (side == tw::CopySide::kSourceIsFolder ? kFolderHint : "");
    }
    // The folder copy's own listing, not a pattern the user gave.
    if (step == "search" && request_.operation == Operation::kCopyFolder)
      return "cannot open folder " + QuotedPath(request_.sources[0]) + ": " +
             why;
    if (step == "search")
      return "nothing matches " + QuotedPath(path) + ": " + why;
    if (step == "create-folder" || step == "refused")
      return "cannot create folder " + QuotedPath(path) + ": " + why;
    return "cannot copy into " + QuotedPath(request_.destination) + ": " + why;
  }

 private:
  // Without a log line: what the request itself names.
  std::string StepOf() const {
    if (request_.operation == Operation::kMkdir) return "create-folder";
    if (request_.operation == Operation::kCopy) return "copy";
    return "";
  }
  std::string Operand() const { return request_.sources[0]; }

  // A batch whose destination is still missing after the call: the folder
  // could not be made, which is why its copy failed. (A file of that name
  // counts as made to the folder creation, as it does to the library.)
  bool DestinationUnmade() const {
    if (request_.operation != Operation::kCopyFiles &&
        request_.operation != Operation::kCopyFolder)
      return false;
    return GetFileAttributesA(request_.destination.c_str()) ==
           INVALID_FILE_ATTRIBUTES;
  }

  // The hidden and read-only marks of a target refused with access denied,
  // which Windows' copy refuses by its own rule.
  std::uint32_t RefusedMarks(const std::string& target) const {
    if (error_ != ERROR_ACCESS_DENIED) return 0;
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return 0;
    return attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  }

  // The planned copies the call made: all of them, or those before the one
  // the log names as failed.
  void Replay(std::int32_t answer) {
    Progress progress;
    progress.files_total = static_cast<std::int64_t>(planned_.size());
    for (const auto& [source, target] : planned_) {
      if (answer == 0 &&
          (!logged_ || target == failure_.path2 || source == failure_.path))
        break;
      listener_->FileCopied(source, target);
      ++progress.files_done;
      progress.bytes_done += static_cast<std::uint64_t>(SizeOf(target));
      listener_->Advanced(progress);
    }
  }

  Request request_;
  CallListener* listener_;
  Copies planned_;
  DWORD error_ = 0;
  bool logged_ = false;
  tw::CallLine failure_;
};

}  // namespace

bool WatchTellsAsItGoes() { return false; }

std::unique_ptr<CallWatch> WatchCall(const Request& request,
                                     CallListener* listener) {
  return std::make_unique<LoggedWatch>(request, listener);
}

}  // namespace tarnwick_cli
