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
// separators included; whether it could be made shows in the first copy,
// whose failure is then told as the folder's own.
void PrepareDestination(const std::string& destination_folder) {
  if (!FolderExists(destination_folder) && !CreateFolder(destination_folder))
    NoteUnmadeDestination();
}

// Whether a folder text must be refused before anything is touched: an
// empty one where it names no folder (natively), since the joins would turn
// it into the root folder, "\\name" being "/name" there.
bool NamesNoFolder(const std::string& folder, const FileSystem& files) {
  return folder.empty() && !files.EmptyFolderTextNamesAFolder();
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

// A listed entry whose name is not one path component fails as its copy
// would have, with the error Windows gives for such a name, and nothing is
// joined to it.
bool RefuseEntry(EntryPaths& sources, EntryPaths& targets,
                 std::string_view name) {
  RecordRefusedName(sources.Of({}), targets.Of({}), name);
  ShowCopyOrMoveNotice(win32_error::kInvalidName);
  return false;
}

}  // namespace

bool CopyListedFiles(const std::string& destination_folder,
                     const TarnwickPathArray& sources) {
  const FileSystem& rules = ActiveFileSystem();
  const intptr_t count = sources.count;  // read once: the host keeps it still
  // An empty list names no target, and answers as it always has.
  if (count > 0 && NamesNoFolder(destination_folder, rules))
    return RecordEmptyFolder("destination_folder");
  PrepareDestination(destination_folder);
  EntryPaths targets(destination_folder, rules);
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
    // The element is the host's own path, not a name read from the disk:
    // whatever follows its last separator is joined as it is, "/" and ".."
    // included, and the system's calls read the target as they read any
    // path the host gives (on Windows "out\in/a.txt" is out\in\a.txt).
    if (!copies.Add(source, targets.Of(NameOf(source, rules)),
                    CopyWhen::kAlways))
      return false;
  }
  return copies.Finish();
}

bool CopyFolderFiles(const std::string& destination_folder,
                     const std::string& source_folder) {
  const FileSystem& rules = ActiveFileSystem();
  if (NamesNoFolder(destination_folder, rules))
    return RecordEmptyFolder("destination_folder");
  if (NamesNoFolder(source_folder, rules))
    return RecordEmptyFolder("source_folder");
  PrepareDestination(destination_folder);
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
  // A folder that cannot be listed is not taken for an empty one.
  if (outcome.listing_failed) {
    RecordListingFailure(plan.folder, plan.folder + "\\*.*",
                         outcome.listing_cause);
    return false;
  }
  if (outcome.bad_name) return RefuseEntry(from, to, outcome.first_bad_name);
  return !outcome.stopped;
}

}  // namespace tw
