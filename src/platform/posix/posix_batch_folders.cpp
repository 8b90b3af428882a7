// The folders of a batch's own in which its new files are made, on the file
// systems where that is the fastest way (NewFileWayFor).
//
// Each thread of the batch that makes new files has one in each target
// folder: a hidden folder inside the target's folder, so on the target's
// file system, from which a file is renamed into its place. A file made
// there waits on the lock of its own thread's folder, not on the target
// folder's, which the naming thread holds for every name it gives. Each is
// named after this process (TemporaryFolderName): a kill leaves it for a
// later copy into the same folder to remove, content and all
// (posix_leftovers.cpp). The batch removes them at its end, when every file
// made in them has been renamed out or removed.
#include "platform/posix/posix_batch_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/posix_system_calls.h"
#include "platform/process_identity.h"
#include "platform/temporary_name.h"

namespace tw::posix {
namespace {

// More target folders than this in one batch (a list of files from all
// over) are not worth folders of their own: the new files of the others
// are made the way that needs none.
constexpr std::size_t kMostTargetFolders = 8;
constexpr int kNameAttempts = 8;

}  // namespace

BatchFolders::~BatchFolders() {
  for (Made& made : made_) {
    made.opened.Reset(-1);
    ActiveSystemCalls().unlinkat(made.parent.get(), made.name.c_str(),
                                 AT_REMOVEDIR);
  }
}

BatchFolders::Place BatchFolders::For(const std::string& folder,
                                      bool replacing) {
  const std::lock_guard<std::mutex> hold(mutex_);
  auto decided = std::find_if(
      decided_.begin(), decided_.end(),
      [&](const Decided& known) { return known.folder == folder; });
  if (decided == decided_.end()) {
    if (decided_.size() >= kMostTargetFolders)
      return {NewFileWay::kUnnamed, -1};
    struct statfs file_system;
    const long type =
        ActiveSystemCalls().statfs(folder.c_str(), &file_system) == 0
            ? file_system.f_type
            : 0;
    decided = decided_.insert(
        decided_.end(),
        {folder, NewFileWayFor(type, false), NewFileWayFor(type, true), false});
  }
  const NewFileWay way = replacing ? decided->replacing : decided->fresh;
  if (way != NewFileWay::kInBatchFolder) return {way, -1};
  const std::thread::id thread = std::this_thread::get_id();
  const auto made =
      std::find_if(made_.begin(), made_.end(), [&](const Made& known) {
        return known.thread == thread && known.folder == folder;
      });
  if (made != made_.end()) return {way, made->opened.get()};
  // Where one could not be made (a read-only folder, a full disk), none is
  // asked for again: the new files are made the way that needs none, which
  // meets the same refusal, if any, with the answer Windows gives.
  if (!decided->refused) {
    Made fresh{folder, thread,
               Descriptor(ActiveSystemCalls().openat(AT_FDCWD, folder.c_str(),
                                                     kFolderOnly, 0)),
               "", Descriptor()};
    if (MakeFolderIn(fresh)) {
      made_.push_back(std::move(fresh));
      return {way, made_.back().opened.get()};
    }
    decided->refused = true;
  }
  return {NewFileWay::kUnnamed, -1};
}

bool BatchFolders::MakeFolderIn(Made& made) {
  if (made.parent.get() < 0) return false;
  const SystemCalls& calls = ActiveSystemCalls();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = FreshTemporaryFolderName(ThisProcess());
    if (calls.mkdirat(made.parent.get(), name.c_str(), 0700) == 0) {
      made.opened.Reset(calls.openat(made.parent.get(), name.c_str(),
                                     kFolderOnly | O_NOFOLLOW, 0));
      if (made.opened.get() >= 0) {
        made.name = std::move(name);
        return true;
      }
      calls.unlinkat(made.parent.get(), name.c_str(), AT_REMOVEDIR);
      return false;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace tw::posix
