/*
 * Walks one directory search with one entry read ahead. A start puts the first match in next_;
 * each EnumNext moves it to current_, which the Entry accessors read, and fetches its successor.
 * So EnumNext must run once before any entry is read.
 */
#include "core/path_enumerator.h"

#include <utility>

#include "core/path_text.h"

namespace tw {

PathEnumerator::PathEnumerator(FileSystem& files) : files_(files) {}

PathEnumerator::~PathEnumerator() { EnumClose(); }

void PathEnumerator::Take(const FoundEntry& found, Entry* entry) {
  entry->name.assign(found.name, found.name_length);
  entry->attributes = found.attributes;
  entry->id = found.id;
  entry->marks_unread = found.marks_unread;
}

bool PathEnumerator::EnumStart(const std::string& pattern, LinkPolicy links,
                               SearchDetail detail) {
  EnumClose();
  FoundEntry found;
  return Started(pattern, found,
                 files_.StartSearch(pattern.c_str(), &found, links, detail));
}

bool PathEnumerator::EnumStartIn(const ListedEntry& folder,
                                 const std::string& pattern) {
  // This closes the enumerator's own search, so the folder must come from another enumerator's
  // search, still open.
  EnumClose();
  FoundEntry found;
  return Started(pattern, found,
                 files_.StartSearchIn(folder, pattern.c_str(), &found));
}

bool PathEnumerator::Started(const std::string& pattern,
                             const FoundEntry& found,
                             const SearchStart& start) {
  search_ = start.search;
  start_cause_ = start.cause;
  if (search_ == nullptr) return false;
  // For "C:\a\*.txt" last is 4 and folder_ becomes "C:\a". For "\*" folder_ is empty, and only the
  // flag makes EntryPath put the backslash before the name.
  const std::ptrdiff_t last = LastSeparator(pattern, files_);
  pattern_has_folder_ = last >= 0;
  folder_.assign(pattern, 0, pattern_has_folder_ ? last : 0);
  Take(found, &next_);
  return true;
}

bool PathEnumerator::EnumNext() {
  if (search_ == nullptr) return false;
  current_ = std::move(next_);
  FoundEntry found;
  // On false current_ holds the last entry and the search stays open; next_ is spent, so stop
  // calling here.
  if (!files_.NextEntry(search_, &found)) return false;
  Take(found, &next_);
  return true;
}

void PathEnumerator::EnumClose() {
  if (search_ == nullptr) return;
  files_.EndSearch(search_);
  search_ = nullptr;
}

bool PathEnumerator::EntryIsLink() const {
  return (current_.attributes & attribute::kReparsePoint) != 0;
}

std::string PathEnumerator::EntryName() const { return current_.name; }

std::string PathEnumerator::EntryPath() const {
  return pattern_has_folder_ ? JoinPath(folder_, current_.name) : current_.name;
}

}  // namespace tw
