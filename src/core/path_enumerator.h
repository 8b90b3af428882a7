// One directory search: the entries of one folder that match a pattern.
//
// EnumStart answers whether anything matches, without making an entry
// current; each EnumNext makes the next entry current and answers whether
// yet another follows it, so callers handle the entry after every EnumNext,
// the last one included. The search closes when the enumerator goes out of
// scope, which is how every walk ends it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tw {

class PathEnumerator {
 public:
  explicit PathEnumerator(FileSystem& files = ActiveFileSystem());
  ~PathEnumerator();
  PathEnumerator(const PathEnumerator&) = delete;
  PathEnumerator& operator=(const PathEnumerator&) = delete;

  bool EnumStart(const std::string& pattern,
                 LinkPolicy links = LinkPolicy::kFollow,
                 SearchDetail detail = SearchDetail::kFull);
  // A search of a folder that an open search listed, through that search and
  // refusing links; pattern spells it as the folder's path and a mask.
  bool EnumStartIn(const ListedEntry& folder, const std::string& pattern);
  bool EnumNext();
  void EnumClose();
  // Why the last start found nothing, as the file system told it.
  const SystemError& StartCause() const { return start_cause_; }

  bool EntryIsLink() const;
  std::uint32_t EntryAttributes() const { return current_.attributes; }
  std::uint64_t EntryId() const { return current_.id; }
  bool EntryMarksUnread() const { return current_.marks_unread; }
  std::string EntryName() const;
  // The searched folder, a backslash and the entry's name.
  std::string EntryPath() const;
  // The open search, for the calls on its entries; null when none is open.
  SearchHandle* Search() const { return search_; }

 private:
  struct Entry {
    std::string name;
    std::uint32_t attributes = 0;
    std::uint64_t id = 0;
    bool marks_unread = false;
  };
  void Take(const FoundEntry& found, Entry* entry);
  bool Started(const std::string& pattern, const FoundEntry& found,
               const SearchStart& start);

  FileSystem& files_;
  SearchHandle* search_ = nullptr;
  SystemError start_cause_;
  std::string folder_;
  bool pattern_has_folder_ = false;
  Entry current_;
  Entry next_;
};

}  // namespace tw
