#include "core/failure.h"

#include "core/failure_text.h"
#include "platform/thread_state.h"

namespace tw {
namespace {

struct LastOfThread {
  Failure failure;
  bool failed = false;
  // The destination folder the call could not make, when it could not.
  Failure unmade_destination;
  bool destination_unmade = false;
};

Failure& Begin(Step step) {
  LastOfThread& last = ThreadOwn<LastOfThread>();
  Failure& failure = last.failure;
  failure.step = step;
  failure.path.clear();
  failure.path2.clear();
  failure.side = CopySide::kUnknown;
  failure.target_marks = 0;
  failure.listed_folder.clear();
  failure.message.clear();
  last.failed = true;
  return failure;
}

std::string Quoted(const std::string& path) {
  return ShellQuoted(path, ActiveFileSystem());
}

// An argument refused before any call: `what` names it, `error` tells why
// (the message tells the two apart by it).
bool RecordArgument(const char* what, Win32Error error) {
  Failure& record = Begin(Step::kArguments);
  record.cause = ActiveFileSystem().Win32Refusal(error).Cause();
  record.path = what;
  return false;
}

// The readable message of a failure whose side is worked out.
std::string MessageOf(const Failure& failure, Process& process) {
  const std::string why = process.SystemMessage(failure.cause.native);
  const TextRules& rules = ActiveFileSystem();
  switch (failure.step) {
    case Step::kCopy:
      if (failure.side == CopySide::kTarget && failure.target_marks != 0)
        return RefusedTargetText(failure.path2, failure.target_marks, rules);
      return CopyFailureText(failure.side, failure.path, failure.path2, why,
                             rules);
    case Step::kCreateFolder:
      return "cannot create folder " + Quoted(failure.path) + ": " + why;
    case Step::kSearch:
      // A folder the call walks is named as the caller named it, not by
      // the pattern its listing is searched with.
      if (!failure.listed_folder.empty())
        return "cannot open folder " + Quoted(failure.listed_folder) + ": " +
               why;
      return "nothing matches " + Quoted(failure.path) + ": " + why;
    case Step::kArguments:
      return failure.export_name + ": " + failure.path +
             (failure.cause.win32 == win32_error::kInvalidParameter
                  ? " is a null pointer: "
                  : " is empty, which names no folder: ") +
             why;
    case Step::kRefused:
      return failure.path2.empty()
                 ? failure.export_name + ": refused: " + why
                 : "cannot create folder " + Quoted(failure.path) +
                       ": its first folder " + Quoted(failure.path2) +
                       " has one letter and is taken for a drive: " + why;
    case Step::kNone:
      break;
  }
  return failure.export_name + ": " + why;
}

}  // namespace

const Failure* LastFailure() {
  const LastOfThread& last = ThreadOwn<LastOfThread>();
  return last.failed ? &last.failure : nullptr;
}

void ClearFailure() { ThreadOwn<LastOfThread>() = LastOfThread{}; }

struct KeptFailure::Saved {
  LastOfThread last;
};

KeptFailure::KeptFailure()
    : saved_(std::make_unique<Saved>(Saved{ThreadOwn<LastOfThread>()})) {}

KeptFailure::~KeptFailure() {
  ThreadOwn<LastOfThread>() = std::move(saved_->last);
}

void RecordCopyFailure(const std::string& source, const std::string& target,
                       const Win32Result& copied) {
  FileSystem& files = ActiveFileSystem();
  Failure& record = Begin(Step::kCopy);
  record.cause = copied.Cause();
  record.path = files.SystemPath(source.c_str());
  record.path2 = files.SystemPath(target.c_str());
  std::uint32_t attributes = 0;
  if (copied.error == win32_error::kAccessDenied &&
      files.QueryAttributes(target.c_str(), &attributes) ==
          StatusQuery::kFound &&
      (attributes & attribute::kDirectory) == 0)
    record.target_marks =
        attributes & (attribute::kHidden | attribute::kReadOnly);
}

void RecordRefusedName(const std::string& source_folder,
                       const std::string& target_folder,
                       std::string_view name) {
  FileSystem& files = ActiveFileSystem();
  Failure& record = Begin(Step::kCopy);
  record.cause = files.Win32Refusal(win32_error::kInvalidName).Cause();
  record.path = files.SystemPath(source_folder.c_str());
  record.path.append(name);
  record.path2 = files.SystemPath(target_folder.c_str());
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
  record.path = ActiveFileSystem().SystemPath(folder.c_str());
}

void RecordDriveRefusal(const std::string& folder, const std::string& drive) {
  FileSystem& files = ActiveFileSystem();
  Failure& record = Begin(Step::kRefused);
  record.cause = files.Win32Refusal(win32_error::kPathNotFound).Cause();
  record.path = files.SystemPath(folder.c_str());
  record.path2 = files.SystemPath(drive.c_str());
}

void RecordSearchFailure(const std::string& pattern, const SystemError& cause) {
  Failure& record = Begin(Step::kSearch);
  record.cause = cause;
  record.path = ActiveFileSystem().SystemPath(pattern.c_str());
}

void RecordListingFailure(const std::string& folder, const std::string& pattern,
                          const SystemError& cause) {
  RecordSearchFailure(pattern, cause);
  Failure& record = ThreadOwn<LastOfThread>().failure;
  record.listed_folder = ActiveFileSystem().SystemPath(folder.c_str());
}

void NoteUnmadeDestination() {
  LastOfThread& last = ThreadOwn<LastOfThread>();
  if (!last.failed) return;
  last.unmade_destination = last.failure;
  last.destination_unmade = true;
}

bool RecordNullArgument(const char* what) {
  return RecordArgument(what, win32_error::kInvalidParameter);
}

bool RecordEmptyFolder(const char* what) {
  return RecordArgument(what, win32_error::kPathNotFound);
}

void RecordException() {
  Begin(Step::kNone).cause =
      ActiveFileSystem().Win32Refusal(win32_error::kNotEnoughMemory).Cause();
}

const Failure& FinishFailure(const char* export_name) {
  FileSystem& files = ActiveFileSystem();
  if (!ThreadOwn<LastOfThread>().failed) {
    // A 0 that no step explained: the refusal of a path, as the operations'
    // own rules refuse one.
    Begin(Step::kRefused).cause =
        files.Win32Refusal(win32_error::kPathNotFound).Cause();
  }
  LastOfThread& last = ThreadOwn<LastOfThread>();
  Failure& failure = last.failure;
  failure.export_name = export_name;
  if (failure.step == Step::kCopy)
    failure.side = files.SideOfCopyFailure(
        failure.path.c_str(), failure.path2.c_str(), failure.cause);
  if (failure.step == Step::kCopy && failure.side == CopySide::kTarget &&
      last.destination_unmade) {
    last.unmade_destination.export_name = export_name;
    failure.message = MessageOf(last.unmade_destination, ActiveProcess());
  } else {
    failure.message = MessageOf(failure, ActiveProcess());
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
