#include "core/batch_copy.h"

#include "core/failure.h"
#include "core/folder_ops.h"
#include "core/ordered_copies.h"
#include "core/path_enumerator.h"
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
    if (!copies.Add(source, targets.Of(NameOf(source, rules)))) return false;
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
  PathEnumerator search;
  bool more = search.EnumStart(source_folder + "\\*.*");
  while (more) {
    more = search.EnumNext();
    if (search.EntryIsDots() || search.EntryIsHidden() ||
        search.EntryIsFolder())
      continue;
    const std::string name = search.EntryName();
    if (!copies.Add(from.Of(name), to.Of(name)))
      return false;  // the enumerator's destructor ends the search
  }
  search.EnumClose();
  return copies.Finish();
}

}  // namespace tw
