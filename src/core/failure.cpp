#include "core/failure.h"

#include "core/failure_text.h"
#include "platform/thread_state.h"

namespace tw {
namespace {

struct LastOfThread {
  Failure failure;
  bool failed = false;
};

Failure& Begin(Step step) {
  LastOfThread& last = ThreadOwn<LastOfThread>();
  Failure& failure = last.failure;
  failure.step = step;
  failure.path.clear();
  failure.path2.clear();
  failure.side = CopySide::kUnknown;
  failure.message.clear();
  last.failed = true;
  return failure;
}

std::string Quoted(const std::string& path) { return ShellQuoted(path); }

// An argument refused before any call: `what` names it, `error` tells why
// (the message tells the two apart by it).
bool RecordArgument(const char* what, std::uint32_t error) {
  Failure& record = Begin(Step::kArguments);
  record.cause = ActivePlatform().Win32Refusal(error).Cause();
  record.path = what;
  return false;
}

}  // namespace

const Failure* LastFailure() {
  const LastOfThread& last = ThreadOwn<LastOfThread>();
  return last.failed ? &last.failure : nullptr;
}

void ClearFailure() { ThreadOwn<LastOfThread>() = LastOfThread{}; }

KeptFailure::KeptFailure()
    : failure_(ThreadOwn<LastOfThread>().failure),
      failed_(ThreadOwn<LastOfThread>().failed) {}

KeptFailure::~KeptFailure() {
  LastOfThread& last = ThreadOwn<LastOfThread>();
  last.failure = std::move(failure_);
  last.failed = failed_;
}

void RecordCopyFailure(const std::string& source, const std::string& target,
                       const Win32Result& copied) {
  Platform& platform = ActivePlatform();
  Failure& record = Begin(Step::kCopy);
  record.cause = copied.Cause();
  record.path = platform.SystemPath(source.c_str());
  record.path2 = platform.SystemPath(target.c_str());
}

void RecordRefusedName(const std::string& source_folder,
                       const std::string& target_folder,
                       std::string_view name) {
  Platform& platform = ActivePlatform();
  Failure& record = Begin(Step::kCopy);
  record.cause = platform.Win32Refusal(win32_error::kInvalidName).Cause();
  record.path = platform.SystemPath(source_folder.c_str());
  record.path.append(name);
  record.path2 = platform.SystemPath(target_folder.c_str());
  record.path2.append(name);
}

void RecordNotice(const char* text, const char* meaning) {
  Failure& failure = ThreadOwn<LastOfThread>().failure;
  failure.notice = text;
  failure.notice_meaning = meaning != nullptr ? meaning : "";
}

void RecordFolderFailure(const std::string& folder, const SystemError& cause) {
  Failure& record = Begin(Step::kCreateFolder);
  record.cause = cause;
  record.path = ActivePlatform().SystemPath(folder.c_str());
}

void RecordDriveRefusal(const std::string& folder, const std::string& drive) {
  Platform& platform = ActivePlatform();
  Failure& record = Begin(Step::kRefused);
  record.cause = platform.Win32Refusal(win32_error::kPathNotFound).Cause();
  record.path = platform.SystemPath(folder.c_str());
  record.path2 = platform.SystemPath(drive.c_str());
}

void RecordSearchFailure(const std::string& pattern, const SystemError& cause) {
  Failure& record = Begin(Step::kSearch);
  record.cause = cause;
  record.path = ActivePlatform().SystemPath(pattern.c_str());
}

bool RecordNullArgument(const char* what) {
  return RecordArgument(what, win32_error::kInvalidParameter);
}

bool RecordEmptyFolder(const char* what) {
  return RecordArgument(what, win32_error::kPathNotFound);
}

void RecordException() {
  Begin(Step::kNone).cause =
      ActivePlatform().Win32Refusal(win32_error::kNotEnoughMemory).Cause();
}

const Failure& FinishFailure(const char* export_name) {
  Platform& platform = ActivePlatform();
  if (!ThreadOwn<LastOfThread>().failed) {
    // A 0 that no step explained: the refusal of a path, as the operations'
    // own rules refuse one.
    Begin(Step::kRefused).cause =
        platform.Win32Refusal(win32_error::kPathNotFound).Cause();
  }
  Failure& failure = ThreadOwn<LastOfThread>().failure;
  failure.export_name = export_name;
  const std::string why = platform.SystemMessage(failure.cause.native);
  switch (failure.step) {
    case Step::kCopy:
      failure.side = platform.SideOfCopyFailure(
          failure.path.c_str(), failure.path2.c_str(), failure.cause);
      failure.message =
          CopyFailureText(failure.side, failure.path, failure.path2, why);
      break;
    case Step::kCreateFolder:
      failure.message =
          "cannot create folder " + Quoted(failure.path) + ": " + why;
      break;
    case Step::kSearch:
      failure.message = "nothing matches " + Quoted(failure.path) + ": " + why;
      break;
    case Step::kArguments:
      failure.message = failure.export_name + ": " + failure.path +
                        (failure.cause.win32 == win32_error::kInvalidParameter
                             ? " is a null pointer: "
                             : " is empty, which names no folder: ") +
                        why;
      break;
    case Step::kRefused:
      failure.message =
          failure.path2.empty()
              ? failure.export_name + ": refused: " + why
              : "cannot create folder " + Quoted(failure.path) +
                    ": its first folder " + Quoted(failure.path2) +
                    " has one letter and is taken for a drive: " + why;
      break;
    case Step::kNone:
      failure.message = failure.export_name + ": " + why;
      break;
  }
  return failure;
}

const char* StepName(Step step) {
  switch (step) {
    case Step::kArguments:
      return "arguments";
    case Step::kCopy:
      return "copy";
    case Step::kCreateFolder:
      return "create-folder";
    case Step::kSearch:
      return "search";
    case Step::kRefused:
      return "refused";
    case Step::kNone:
      break;
  }
  return "none";
}

}  // namespace tw
