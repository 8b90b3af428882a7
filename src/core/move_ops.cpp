#include "core/move_ops.h"

#include <string_view>
#include <utility>

#include "core/folder_ops.h"
#include "core/folder_walk.h"
#include "core/notices.h"
#include "core/path_text.h"
#include "platform/platform.h"

namespace tw {
namespace {

// True when `inner` is `outer` or lies below it, compared as texts after
// trimming trailing separators. Moving a folder there would put it inside
// itself.
bool IsSameOrBelow(std::string_view inner, std::string_view outer,
                   const TextRules& rules) {
  inner = TrimTrailingSeparators(inner, rules);
  outer = TrimTrailingSeparators(outer, rules);
  if (outer.empty() || inner.size() < outer.size()) return false;
  if (inner.compare(0, outer.size(), outer) != 0) return false;
  if (inner.size() == outer.size()) return true;
  // The byte after the common part must start a new component, and the
  // common part must end on a character boundary.
  return rules.IsSeparator(inner[outer.size()]) &&
         LastSeparator(inner.substr(0, outer.size() + 1), rules) ==
             static_cast<std::ptrdiff_t>(outer.size());
}

// A failed move, told as a failed copy is; answers false.
bool MoveFailed(Win32Error error) {
  ShowCopyOrMoveNotice(error);
  return false;
}

// Moves the existing target aside under a free name in its own folder, so
// that it can be put back when the move in its place fails.
bool SetAside(const std::string& target, std::string* aside) {
  FileSystem& files = ActiveFileSystem();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *aside = target + ".tarnwick-old-" + std::to_string(attempt);
    const Win32Error error =
        files.Move(target.c_str(), aside->c_str()).error;
    if (error == win32_error::kNone) return true;
    if (error != win32_error::kAlreadyExists) return false;
  }
  return false;
}

// The target exists: replace it, asking first when it is read-only. The old
// target is only deleted once the source has taken its place.
bool ReplaceTarget(const std::string& source, const std::string& target) {
  FileSystem& files = ActiveFileSystem();
  std::uint32_t attributes = 0;
  const StatusQuery query = files.QueryAttributes(target.c_str(), &attributes);
  if (query == StatusQuery::kNotFound) {
    // Gone in the meantime: as a deletion of a missing file would, say so,
    // and try the move once more.
    ShowNotice(STR_FILE_MISSING);
    const Win32Error error =
        files.Move(source.c_str(), target.c_str()).error;
    return error == win32_error::kNone || MoveFailed(error);
  }
  if (query != StatusQuery::kFound || (attributes & attribute::kDirectory))
    return false;  // a folder is never deleted to make room
  if ((attributes & attribute::kReadOnly) != 0) {
    if (!AskYesNo(STR_CONFIRM_READONLY_DELETE)) return false;
    files.MakeWritable(target.c_str());
  }
  std::string aside;
  if (!SetAside(target, &aside)) return false;
  const Win32Error error = files.Move(source.c_str(), target.c_str()).error;
  if (error != win32_error::kNone) {
    files.Move(aside.c_str(), target.c_str());
    return MoveFailed(error);
  }
  files.RemoveFile(aside.c_str());
  return true;
}

}  // namespace

bool MoveOneFile(const std::string& source, const std::string& target) {
  FileSystem& files = ActiveFileSystem();
  if (IsSameOrBelow(target, source, files)) return false;
  bool folder_repaired = false;
  for (;;) {
    const Win32Error error =
        files.Move(source.c_str(), target.c_str()).error;
    switch (error) {
      case win32_error::kNone:
        return true;
      case win32_error::kPathNotFound:
        // One repair: when making the folder did not help, the cause lies
        // elsewhere and another round would change nothing.
        if (folder_repaired) return false;
        folder_repaired = true;
        CreateFolder(std::string(ParentOf(target, files)));
        continue;
      case win32_error::kAlreadyExists:
        return ReplaceTarget(source, target);
      default:
        return MoveFailed(error);
    }
  }
}

bool MoveSubfolders(std::string source_folder, std::string destination_folder) {
  WalkPlan plan;
  plan.folder = std::move(source_folder);
  plan.takes = WalkTakes::kVisibleFolders;
  plan.at_bad_name = AtBadName::kPassOver;
  bool all_moved = true;
  const WalkOutcome outcome = WalkFolder(plan, [&](const WalkEntry& entry) {
    if (!MoveOneFile(entry.path, JoinPath(destination_folder, entry.name)))
      all_moved = false;
    return Visit::kGoOn;
  });
  return all_moved && !outcome.bad_name;
}

}  // namespace tw
