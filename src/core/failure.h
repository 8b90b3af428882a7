// Why the calling thread's export answered 0: the step that failed, its
// paths as the OS was given them, and the cause in both numberings. The
// operations record the failure at the step itself; the export frame
// completes the record and keeps it until the thread's next call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tw {

// Numbered as TarnwickStep in the public header.
enum class Step {
  kNone = 0,
  kArguments = 1,
  kCopy = 2,
  kCreateFolder = 3,
  kSearch = 4,
  kRefused = 5,
};

struct Failure {
  std::string export_name;
  Step step = Step::kNone;
  std::string path;
  std::string path2;
  SystemError cause;
  // For a failed copy: which of path and path2 the cause is about.
  CopySide side = CopySide::kUnknown;
  // For a copy refused with ERROR_ACCESS_DENIED: the target's hidden and
  // read-only marks as they stood, which the library's own rule refuses.
  std::uint32_t target_marks = 0;
  // For a search that listed a folder the call walks (path is the pattern
  // it searched with): that folder, as the system spells it.
  std::string listed_folder;
  std::string message;  // in the locale's charset
  // The last notice the call showed (GBK, one of the library's constant
  // texts) and its English meaning; "" when it showed none. A later step's
  // record keeps them: a notice may come before the failure it is about.
  const char* notice = "";
  const char* notice_meaning = "";
};

// The thread's failure, or null when its last call answered 1.
const Failure* LastFailure();
// Forgets the thread's failure, as each export call begins.
void ClearFailure();

// At the step that failed; the latest record of a call is its cause.
void RecordCopyFailure(const std::string& source, const std::string& target,
                       const Win32Result& copied);
// A listed entry whose name is not one path component, refused before any
// call (ERROR_INVALID_NAME). Each path is its folder text (ending in its
// separator) and then the name as it was listed: the name's own bytes are
// never read as separators, so the record names the entry and not the file
// its separators would spell.
void RecordRefusedName(const std::string& source_folder,
                       const std::string& target_folder, std::string_view name);
void RecordFolderFailure(const std::string& folder, const SystemError& cause);
// A notice shown by the thread's call: both texts live as long as the
// process.
void RecordNotice(const char* text, const char* meaning);
// A folder the library refuses to make by its own rule: the one-letter
// first component it takes for a drive.
void RecordDriveRefusal(const std::string& folder, const std::string& drive);
// A search that found nothing, with the cause its start gave.
void RecordSearchFailure(const std::string& pattern, const SystemError& cause);
// The listing of a folder the call walks that could not be started: a
// search failure whose pattern is the walk's own, told as the folder's.
void RecordListingFailure(const std::string& folder, const std::string& pattern,
                          const SystemError& cause);
// A batch's destination folder that could not be made, kept beside the
// failure the batch ends with: a copy into it that then fails on its target
// is told as the folder's failure, which is what went wrong. Its record is
// the thread's latest one, which a later record replaces.
void NoteUnmadeDestination();
// A null where a text or an array was expected; false, for callers to
// answer with.
bool RecordNullArgument(const char* what);
// An empty folder text where the backend's calls refuse it (ENOENT), taken
// before anything is touched; false, as RecordNullArgument.
bool RecordEmptyFolder(const char* what);
// An exception (exhausted memory) that stopped the call.
void RecordException();

// The thread's failure as it stands, put back when this ends: around code
// that may call the library itself (a host's handler), whose calls begin
// by forgetting the failure of the call they are made within.
class KeptFailure {
 public:
  KeptFailure();
  ~KeptFailure();
  KeptFailure(const KeptFailure&) = delete;
  KeptFailure& operator=(const KeptFailure&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Completes the thread's failure for an export that answered 0: its name, a
// cause when no step recorded one, and the readable message.
const Failure& FinishFailure(const char* export_name);

// The step's name as a log line gives it ("copy", "create-folder", ...).
const char* StepName(Step step);

}  // namespace tw
