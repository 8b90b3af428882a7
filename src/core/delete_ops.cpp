#include "core/delete_ops.h"

#include "core/folder_walk.h"
#include "core/notices.h"
#include "platform/platform.h"

namespace tw {
namespace {

// A file inside the tree, acted on in the folder the walk holds open. A
// refused deletion is forced only after Yes, and never through a link, whose
// target lies outside the tree.
void DeleteTreeFile(const WalkEntry& file) {
  FileSystem& files = ActiveFileSystem();
  const Win32Error error = files.RemoveListedFile(file.listed).error;
  if (error == win32_error::kFileNotFound) ShowNotice(STR_SOURCE_NOT_FOUND);
  if (error != win32_error::kAccessDenied || file.IsLink()) return;
  if (AskYesNo(STR_ASK_DELETE_READONLY_FILE)) {
    files.MakeListedWritable(file.listed);
    files.UnlinkListed(file.listed);
  }
}

// Removes a folder of the tree once its walk is over: the folder given, by
// its path, or a subfolder, in the folder its parent's walk holds open.
bool RemoveTreeFolder(const std::string& path, const ListedEntry* listed) {
  FileSystem& files = ActiveFileSystem();
  const auto remove = [&] {
    return listed != nullptr ? files.RemoveListedFolder(*listed)
                             : files.RemoveFolder(path.c_str());
  };
  const Win32Error error = remove().error;
  if (error == win32_error::kNone) return true;
  if (error == win32_error::kFileNotFound) ShowNotice(STR_SOURCE_NOT_FOUND);
  if (error == win32_error::kAccessDenied &&
      AskYesNo(STR_ASK_DELETE_READONLY_FOLDER)) {
    if (listed != nullptr)
      files.MakeListedWritable(*listed);
    else
      files.MakeWritable(path.c_str());
    remove();
  }
  return false;
}

// The walk of one folder of the tree; the threat model it keeps is told
// beside the walk (folder_walk.h). A name that is not one component is
// passed over and left in place, and `left_a_name` is set, at whatever
// depth, so that the deletion answers false even where the disk let the
// folders around it go. Answers whether the folder itself went.
bool DeleteTree(const std::string& path, const ListedEntry* listed,
                bool* left_a_name) {
  WalkPlan plan;
  plan.folder = path;
  plan.at_bad_name = AtBadName::kPassOver;
  // A folder that was swapped for a link since it was listed is not
  // searched: the link itself is removed below, its target left alone.
  plan.links = LinkPolicy::kRefuseLink;
  plan.listed = listed;
  const WalkOutcome outcome = WalkFolder(plan, [&](const WalkEntry& entry) {
    if (entry.IsFolder() && !entry.IsLink()) {
      DeleteTree(entry.path, &entry.listed, left_a_name);
    } else if (entry.IsFolder()) {
      ActiveFileSystem().RemoveListedFolder(entry.listed);
    } else {
      DeleteTreeFile(entry);
    }
    return Visit::kGoOn;
  });
  if (outcome.bad_name) *left_a_name = true;
  return RemoveTreeFolder(path, listed);
}

bool Exists(const std::string& path) {
  std::uint32_t attributes = 0;
  return ActiveFileSystem().QueryAttributes(path.c_str(), &attributes) ==
         StatusQuery::kFound;
}

}  // namespace

bool DeleteOneFile(const std::string& path) {
  FileSystem& files = ActiveFileSystem();
  const RuntimeError error = files.Unlink(path.c_str()).error;
  if (error == runtime_error::kNone) return true;
  if (error == runtime_error::kNoEntry) {
    ShowNotice(STR_FILE_MISSING);
    return false;
  }
  if (error != runtime_error::kAccess || !AskYesNo(STR_CONFIRM_READONLY_DELETE))
    return false;
  files.MakeWritable(path.c_str());
  // Yes does not make a failed deletion a success: the caller is told
  // whether the file is gone.
  return files.Unlink(path.c_str()).Succeeded();
}

bool RemoveFolder(const std::string& path) {
  const RuntimeError error = ActiveFileSystem().RemoveEmptyDirectory(path.c_str()).error;
  if (error == runtime_error::kNone) return true;
  switch (error) {
    case runtime_error::kNoEntry:
      ShowNotice(STR_FILE_MISSING);
      return false;
    case runtime_error::kAccess:
      DeleteFolderTree(path);
      return false;
    case runtime_error::kNotEmpty:
      // Success only when the folder is really gone: an entry kept by a No
      // leaves it in place.
      DeleteFolderTree(path);
      return !Exists(path);
    default:
      return false;
  }
}

bool DeleteFolderTree(const std::string& path) {
  bool left_a_name = false;
  return DeleteTree(path, nullptr, &left_a_name) && !left_a_name;
}

}  // namespace tw
