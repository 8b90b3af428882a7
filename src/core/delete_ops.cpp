#include "core/delete_ops.h"

#include "core/notices.h"
#include "core/path_enumerator.h"
#include "core/path_text.h"
#include "platform/platform.h"

namespace tw {
namespace {

// A file inside the tree. A refused deletion is forced only after Yes, and
// never through a link, whose target lies outside the tree.
void DeleteTreeFile(const std::string& path, bool is_link) {
  Platform& platform = ActivePlatform();
  const std::uint32_t error = platform.DeleteFileA(path.c_str());
  if (error == win32_error::kFileNotFound) ShowNotice(STR_SOURCE_NOT_FOUND);
  if (error != win32_error::kAccessDenied || is_link) return;
  if (AskYesNo(STR_ASK_DELETE_READONLY_FILE)) {
    platform.MakeWritable(path.c_str());
    platform.Unlink(path.c_str());
  }
}

bool RemoveTreeFolder(const std::string& path) {
  Platform& platform = ActivePlatform();
  const std::uint32_t error = platform.RemoveDirectoryA(path.c_str());
  if (error == win32_error::kNone) return true;
  if (error == win32_error::kFileNotFound) ShowNotice(STR_SOURCE_NOT_FOUND);
  if (error == win32_error::kAccessDenied &&
      AskYesNo(STR_ASK_DELETE_READONLY_FOLDER)) {
    platform.MakeWritable(path.c_str());
    platform.RemoveDirectoryA(path.c_str());
  }
  return false;
}

bool Exists(const std::string& path) {
  std::uint32_t attributes = 0;
  return ActivePlatform().QueryAttributes(path.c_str(), &attributes) ==
         StatusQuery::kFound;
}

}  // namespace

bool DeleteOneFile(const std::string& path) {
  Platform& platform = ActivePlatform();
  const int error = platform.Unlink(path.c_str());
  if (error == runtime_error::kNone) return true;
  if (error == runtime_error::kNoEntry) {
    ShowNotice(STR_FILE_MISSING);
    return false;
  }
  if (error != runtime_error::kAccess || !AskYesNo(STR_CONFIRM_READONLY_DELETE))
    return false;
  platform.MakeWritable(path.c_str());
  // Yes does not make a failed deletion a success: the caller is told
  // whether the file is gone.
  return platform.Unlink(path.c_str()) == runtime_error::kNone;
}

bool RemoveFolder(const std::string& path) {
  const int error = ActivePlatform().RemoveEmptyDirectory(path.c_str());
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
  {
    PathEnumerator search;
    // A folder that was swapped for a link since it was listed is not
    // searched: the link itself is removed below, its target left alone.
    bool more = search.EnumStart(path + "\\*.*", LinkPolicy::kRefuseLink);
    while (more) {
      more = search.EnumNext();
      if (search.EntryIsDots()) continue;
      const std::string entry = JoinPath(path, search.EntryName());
      if (search.EntryIsFolder() && !search.EntryIsLink()) {
        DeleteFolderTree(entry);
      } else if (search.EntryIsFolder()) {
        ActivePlatform().RemoveDirectoryA(entry.c_str());
      } else {
        DeleteTreeFile(entry, search.EntryIsLink());
      }
    }
    search.EnumClose();
  }
  return RemoveTreeFolder(path);
}

}  // namespace tw
