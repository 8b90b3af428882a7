#include "core/batch_copy.h"

#include "core/file_copy.h"
#include "core/folder_ops.h"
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

}  // namespace

bool CopyListedFiles(const std::string& destination_folder,
                     const TarnwickPathArray& sources) {
  PrepareDestination(destination_folder);
  const Platform& rules = ActivePlatform();
  const std::string_view target_folder =
      TrimTrailingSeparators(destination_folder, rules);
  const intptr_t count = sources.count;  // read once: the host keeps it still
  if (count > 0 && sources.elements == nullptr) return false;
  for (intptr_t i = 0; i < count; ++i) {
    const char* text = sources.elements[i].text;
    if (text == nullptr) return false;
    const std::string source(text);
    const std::string target = JoinPath(target_folder, NameOf(source, rules));
    if (!CopyOneFile(source, target, false)) return false;
  }
  return true;
}

bool CopyFolderFiles(const std::string& destination_folder,
                     const std::string& source_folder) {
  PrepareDestination(destination_folder);
  const Platform& rules = ActivePlatform();
  const std::string_view from = TrimTrailingSeparators(source_folder, rules);
  const std::string_view to = TrimTrailingSeparators(destination_folder, rules);
  PathEnumerator search;
  bool more = search.EnumStart(source_folder + "\\*.*");
  while (more) {
    more = search.EnumNext();
    if (search.EntryIsDots() || search.EntryIsHidden() ||
        search.EntryIsFolder())
      continue;
    const std::string name = search.EntryName();
    if (!CopyOneFile(JoinPath(from, name), JoinPath(to, name), false))
      return false;  // the enumerator's destructor ends the search
  }
  search.EnumClose();
  return true;
}

}  // namespace tw
