#include "core/batch_copy.h"

#include "core/failure.h"
#include "core/folder_ops.h"
#include "core/folder_walk.h"
#include "core/notices.h"
#include "core/ordered_copies.h"
#include "core/path_text.h"
#include "platform/platform.h"

namespace tw {
namespace {

// The destination is tested and made as the caller spelled it, trailing
// separators included; whether it could be made shows in the first copy.
void PrepareDestination(const std::string& destination_folder) {
  if (!FolderExists(destination_folder)) CreateFolder(destination_folder);
}

// The paths of one folder's entries, as JoinTrimmed spells them: the
// trimmed folder and its backslash are laid down once for a whole batch, and
// each name takes the place of the one before in the same buffer.
class EntryPaths {
 public:
  EntryPaths(std::string_view folder, const TextRules& rules)
      : path_(JoinTrimmed(folder, {}, rules)), folder_length_(path_.size()) {}

  const std::string& Of(std::string_view name) {
    path_.resize(folder_length_);
    path_.append(name);
    return path_;
  }

 private:
  std::string path_;
  std::size_t folder_length_;
};

// An entry whose name is not one path component fails as its copy would
// have, with the error Windows gives for such a name, and nothing is joined
// to it: `source` is the folder text, or the whole source, that the name
// would have followed.
bool RefuseEntry(const std::string& source, std::string_view source_name,
                 EntryPaths& targets, std::string_view name) {
  RecordRefusedName(source, source_name, targets.Of({}), name);
  ShowCopyOrMoveNotice(win32_error::kInvalidName);
  return false;
}

}  // namespace

bool CopyListedFiles(const std::string& destination_folder,
                     const TarnwickPathArray& sources) {
  PrepareDestination(destination_folder);
  const Platform& rules = ActivePlatform();
  EntryPaths targets(destination_folder, rules);
  const intptr_t count = sources.count;  // read once: the host keeps it still
  if (count > 0 && sources.elements == nullptr)
    return RecordNullArgument("the list's elements");
  OrderedCopies copies;
  std::string source;
  for (intptr_t i = 0; i < count; ++i) {
    const char* text = sources.elements[i].text;
    // The copies before it are made, as when each is made at once.
    if (text == nullptr)
      return copies.Finish() && RecordNullArgument("an element of the list");
    source.assign(text);
    const std::string_view name = NameOf(source, rules);
    // An element that ends in a separator names no file: its copy meets the
    // destination folder itself, which the system refuses as it refuses any
    // copy onto a folder, with the notice that goes with it. Nothing is
    // reached through it, so hosts keep the answer they have always had.
    if (!name.empty() && !IsOneComponent(name, rules))
      return copies.Finish() && RefuseEntry(source, {}, targets, name);
    if (!copies.Add(source, targets.Of(name), CopyWhen::kAlways)) return false;
  }
  return copies.Finish();
}

bool CopyFolderFiles(const std::string& destination_folder,
                     const std::string& source_folder) {
  PrepareDestination(destination_folder);
  const Platform& rules = ActivePlatform();
  EntryPaths from(source_folder, rules);
  EntryPaths to(destination_folder, rules);
  OrderedCopies copies;
  WalkPlan plan;
  plan.folder = source_folder;
  plan.takes = WalkTakes::kVisibleFiles;
  // A status and an attribute read per entry would be paid on the thread
  // that names the copies; the copy reads the marks from the open source.
  plan.detail = SearchDetail::kKinds;
  const WalkOutcome outcome = WalkFolder(plan, [&](const WalkEntry& entry) {
    const CopyWhen when =
        entry.marks_unread ? CopyWhen::kIfVisible : CopyWhen::kAlways;
    return copies.Add(from.Of(entry.name), to.Of(entry.name), when)
               ? Visit::kGoOn
               : Visit::kStop;
  });
  // The copies before the entry that stopped the walk are made first, as
  // when each was made as soon as it was met.
  if (!copies.Finish()) return false;
  if (outcome.bad_name)
    return RefuseEntry(from.Of({}), outcome.first_bad_name, to,
                       outcome.first_bad_name);
  return !outcome.stopped;
}

}  // namespace tw
