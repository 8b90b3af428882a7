// Whether a copy made ahead of its turn could read another file than the
// one its source names at its turn.
#include "platform/posix/posix_folder_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {
namespace {

// The identity of a folder by its path, remembered for the one the thread
// asked about last: a thread that makes copies ahead lives for one batch,
// whose sources and targets mostly share their folders.
struct FolderIdentity {
  std::string path;
  bool known = false;
  bool through_link = false;  // a link is followed on the way to it
  dev_t device = 0;
  ino_t inode = 0;
};

// Fills memo for path, unless it holds that path already; false when the
// folder cannot be looked at.
bool Identify(FolderIdentity& memo, const std::string& path) {
  if (memo.known && memo.path == path) return true;
  struct stat status;
  memo.known =
      ActiveSystemCalls().fstatat(AT_FDCWD, path.c_str(), &status, 0) == 0;
  if (memo.known) memo = {path, true, false, status.st_dev, status.st_ino};
  return memo.known;
}

// The length of the steps that two paths share, whole steps only.
std::size_t SharedSteps(const std::string& one, const std::string& other) {
  std::size_t shared = 0;
  for (std::size_t i = 0; i < one.size() && i < other.size(); ++i) {
    if (one[i] != other[i]) return shared;
    if (one[i] == '/') shared = i;
  }
  const std::size_t shorter = std::min(one.size(), other.size());
  const std::string& longer = one.size() > other.size() ? one : other;
  return shorter < longer.size() && longer[shorter] == '/' ? shorter : shared;
}

// The same as Identify, and whether a link is followed on the way, step by
// step from the first: each step's own entry is looked at without
// following it. The steps the folder asked about before was found to have
// no link on are not looked at again.
bool IdentifyStepByStep(FolderIdentity& memo, const std::string& path) {
  if (memo.known && memo.path == path) return true;
  const std::size_t checked =
      memo.known && !memo.through_link ? SharedSteps(memo.path, path) : 0;
  memo = {path, false, false, 0, 0};
  struct stat status;
  for (std::size_t end = path.find('/', checked + 1);;
       end = path.find('/', end + 1)) {
    if (ActiveSystemCalls().fstatat(AT_FDCWD, path.substr(0, end).c_str(),
                                    &status, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    if (S_ISLNK(status.st_mode)) {
      memo.known = memo.through_link = true;
      return true;
    }
    if (end == std::string::npos) break;
  }
  memo = {path, true, false, status.st_dev, status.st_ino};
  return true;
}

}  // namespace

bool ReadAtItsTurn(const std::string& source, bool opened_through_link,
                   const std::string& folder) {
  if (opened_through_link) return true;
  thread_local FolderIdentity target_folder;
  thread_local FolderIdentity source_folder;
  if (!Identify(target_folder, folder) ||
      !IdentifyStepByStep(source_folder, FolderOf(source)) ||
      source_folder.through_link)
    return true;
  return source_folder.device == target_folder.device &&
         source_folder.inode == target_folder.inode;
}

}  // namespace tw::posix
