// The directory search: FindFirstFile's answers from a folder the search
// holds open, and the folder an entry of an open search is reached through.
#include "platform/posix/posix_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_located.h"
#include "platform/posix/posix_path_text.h"

namespace tw::posix {
namespace {

struct PosixSearch final : SearchHandle {
  FolderListing folder;  // not listed for a search of one exact name
  std::string folder_path;
  std::string mask;
  std::string name;  // the current entry's, for FoundEntry to point into
  // SearchDetail::kKinds: plain files and folders as the directory types
  // them, with no call of their own.
  bool kinds_only = false;
};

// `id` is the entry's inode, 0 where it could not be examined.
void Fill(const PosixSearch& search, std::uint32_t attributes, std::uint64_t id,
          FoundEntry* entry) {
  entry->name = search.name.c_str();
  entry->name_length = search.name.size();
  entry->attributes = attributes;
  entry->id = id;
  entry->marks_unread = false;
}

std::string EntryPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// What the directory itself says of an entry, by its type and name: all
// that is known of one left unexamined (a plain file or folder when only
// the kinds are asked for) or that cannot be examined (a folder without
// search permission, say), which is still listed, as Windows would.
std::uint32_t AttributesOfType(unsigned char type, std::string_view name) {
  std::uint32_t attributes = 0;
  if (type == DT_DIR) attributes = attribute::kDirectory;
  if (type == DT_LNK) attributes = attribute::kReparsePoint;
  if (NameIsHidden(name)) attributes |= attribute::kHidden;
  return attributes;
}

// Moves the search to its next matching entry. An entry removed since the
// directory was read is passed over, so a caller deleting entries as it goes
// sees the rest of them.
bool Advance(PosixSearch& search, const TextRules& rules, FoundEntry* entry) {
  for (;;) {
    const dirent* found = search.folder.Next();
    if (found == nullptr) return false;
    const std::string_view name = found->d_name;
    if (!MatchesPattern(name, search.mask, rules)) continue;
    // A link's kind is its target's, and an untyped entry's is unknown:
    // both are examined.
    if (search.kinds_only &&
        (found->d_type == DT_REG || found->d_type == DT_DIR)) {
      search.name.assign(name);
      Fill(search, AttributesOfType(found->d_type, name), 0, entry);
      entry->marks_unread = true;
      return true;
    }
    struct stat own;
    std::uint32_t attributes = 0;
    std::uint64_t id = 0;
    if (ActiveSystemCalls().fstatat(search.folder.fd(), found->d_name, &own,
                                    AT_SYMLINK_NOFOLLOW) == 0) {
      attributes =
          AttributesOf(EntryPath(search.folder_path, name), name, own, false);
      id = own.st_ino;
    } else if (errno == ENOENT) {
      continue;
    } else {
      attributes = AttributesOfType(found->d_type, name);
    }
    search.name.assign(name);
    Fill(search, attributes, id, entry);
    return true;
  }
}

// Opens the search's folder at `at` and lists what was opened: opening
// without following, and through the folder above when that is an open
// search's, leaves no moment in which a folder swapped for a link could be
// entered. With a `listed_id`, what was opened must be the folder its
// parent listed (the same inode), so that a folder renamed into its place
// since is not entered either.
SearchStart OpenSearch(std::unique_ptr<PosixSearch> search, const Located& at,
                       bool refuse_links, std::uint64_t listed_id,
                       const TextRules& rules, FoundEntry* entry) {
  Descriptor opened_folder(ActiveSystemCalls().openat(
      at.folder, at.name.c_str(),
      O_RDONLY | O_DIRECTORY | O_CLOEXEC | (refuse_links ? O_NOFOLLOW : 0), 0));
  if (opened_folder.get() < 0) return NothingFound(errno);
  struct stat opened;
  if (listed_id != 0 &&
      (ActiveSystemCalls().fstat(opened_folder.get(), &opened) != 0 ||
       opened.st_ino != listed_id))
    return NothingFound(ENOENT);
  search->folder = FolderListing(std::move(opened_folder));
  if (!search->folder.Listed() || !Advance(*search, rules, entry))
    return NothingFound(0);
  return {search.release(), {}};
}

}  // namespace

Located AtPath(std::string posix_path) {
  return Located{AT_FDCWD, std::move(posix_path)};
}

Located InSearch(const ListedEntry& entry) {
  const auto& search = static_cast<const PosixSearch&>(*entry.search);
  return Located{search.folder.Listed() ? search.folder.fd() : AT_FDCWD,
                 entry.name};
}

SearchStart StartSearchAt(const std::string& posix_pattern, FoundEntry* entry,
                          LinkPolicy links, SearchDetail detail,
                          const TextRules& rules) {
  auto search = std::make_unique<PosixSearch>();
  search->kinds_only = detail == SearchDetail::kKinds;
  // A slash is never the trail byte of a double-byte character, so the
  // last one in the converted text is the last separator.
  const std::size_t slash = posix_pattern.rfind('/');
  if (slash == std::string::npos) {
    search->folder_path = ".";
    search->mask = posix_pattern;
  } else {
    search->folder_path = slash == 0 ? "/" : posix_pattern.substr(0, slash);
    search->mask = posix_pattern.substr(slash + 1);
  }
  if (search->mask.empty()) return NothingFound(0);

  if (search->mask.find_first_of("*?") == std::string::npos) {
    struct stat own;
    if (ActiveSystemCalls().fstatat(AT_FDCWD, posix_pattern.c_str(), &own,
                                    AT_SYMLINK_NOFOLLOW) != 0)
      return NothingFound(errno);
    search->name = search->mask;
    Fill(*search, AttributesOf(posix_pattern, search->name, own, false),
         own.st_ino, entry);
    return {search.release(), {}};
  }

  const Located at = AtPath(search->folder_path);
  return OpenSearch(std::move(search), at, links == LinkPolicy::kRefuseLink, 0,
                    rules, entry);
}

SearchStart StartSearchInListed(const ListedEntry& folder,
                                const std::string& posix_folder,
                                const std::string& posix_pattern,
                                FoundEntry* entry, const TextRules& rules) {
  const std::size_t slash = posix_pattern.rfind('/');
  if (slash == std::string::npos) return NothingFound(0);
  auto search = std::make_unique<PosixSearch>();
  search->folder_path = posix_folder;
  search->mask = posix_pattern.substr(slash + 1);
  if (search->mask.empty()) return NothingFound(0);
  const Located at = InSearch(folder);
  return OpenSearch(std::move(search), at, true, folder.id, rules, entry);
}

bool NextEntryOf(SearchHandle* search, FoundEntry* entry,
                 const TextRules& rules) {
  auto& posix_search = static_cast<PosixSearch&>(*search);
  if (!posix_search.folder.Listed()) return false;
  return Advance(posix_search, rules, entry);
}

void CloseSearch(SearchHandle* search) {
  delete static_cast<PosixSearch*>(search);
}

}  // namespace tw::posix
