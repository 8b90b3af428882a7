#include "core/folder_ops.h"

#include <cstddef>
#include <vector>

#include "core/failure.h"
#include "core/notices.h"
#include "core/path_text.h"
#include "platform/platform.h"

namespace tw {

bool FolderExists(const std::string& path) {
  std::uint32_t attributes = 0;
  const StatusQuery query =
      ActiveFileSystem().QueryAttributes(path.c_str(), &attributes);
  return query == StatusQuery::kFound &&
         (attributes & attribute::kDirectory) != 0;
}

// Each level that fails for a missing parent is tried again once its parent
// has been dealt with, so the attempts come in the order
// a\b\c, a\b, a (made), a\b, a\b\c. The levels are prefixes of the path, so
// only their lengths are kept, and a loop instead of recursion keeps a path
// with thousands of levels off the stack.
//
// A second attempt takes no parent step of its own: when the parent is still
// missing, that level and every level below it fail instead of climbing
// again without end.
bool CreateFolder(const std::string& path) {
  FileSystem& files = ActiveFileSystem();
  std::vector<std::size_t> level_ends{path.size()};
  bool made = false;
  // The failure that explains the answer: the first level that failed for
  // a cause of its own, else the highest one that failed for want of its
  // parent.
  struct {
    std::string level;
    RuntimeResult made;
  } cause;
  const auto note = [&](const std::string& level,
                        const RuntimeResult& attempt) {
    if (cause.made.error != runtime_error::kNone &&
        cause.made.error != runtime_error::kNoEntry)
      return;
    cause.level = level;
    cause.made = attempt;
  };
  std::string drive;  // the one-letter parent the climb stopped at
  for (;;) {
    const std::string level = path.substr(0, level_ends.back());
    const RuntimeResult attempt = files.MakeDirectory(level.c_str());
    if (attempt.Succeeded() || attempt.error == runtime_error::kExists) {
      made = true;
      break;
    }
    note(level, attempt);
    if (attempt.error != runtime_error::kNoEntry) break;
    const std::string_view parent = ParentOf(level, files);
    if (parent.empty()) break;  // nothing above to create
    if (parent.size() == 1) {
      drive.assign(parent);
      ShowNotice(STR_PATH_MISSING);
      break;
    }
    level_ends.push_back(parent.size());
  }
  for (std::size_t i = level_ends.size() - 1; i-- > 0;) {
    const std::string level = path.substr(0, level_ends[i]);
    const RuntimeResult attempt = files.MakeDirectory(level.c_str());
    made = attempt.Succeeded() || attempt.error == runtime_error::kExists;
    if (!made && attempt.error != runtime_error::kNoEntry) note(level, attempt);
  }
  if (made) return true;
  if (!drive.empty() && cause.made.error == runtime_error::kNoEntry)
    RecordDriveRefusal(cause.level, drive);
  else
    RecordFolderFailure(cause.level, cause.made.Cause());
  return false;
}

}  // namespace tw
