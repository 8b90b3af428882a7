// One directory search: the entries of one folder that match a pattern.
//
// EnumStart answers whether anything matches, without making an entry
// current; each EnumNext makes the next entry current and answers whether
// yet another follows it, so callers handle the entry after every EnumNext,
// the last one included.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tw {

class PathEnumerator {
 public:
  explicit PathEnumerator(Platform& platform = ActivePlatform());
  ~PathEnumerator();
  PathEnumerator(const PathEnumerator&) = delete;
  PathEnumerator& operator=(const PathEnumerator&) = delete;

  bool EnumStart(const std::string& pattern,
                 LinkPolicy links = LinkPolicy::kFollow);
  bool EnumNext();
  void EnumClose();

  bool EntryIsDots() const;
  bool EntryIsHidden() const;
  bool EntryIsFolder() const;
  bool EntryIsLink() const;
  std::string EntryName() const;
  // The searched folder, a backslash and the entry's name.
  std::string EntryPath() const;

 private:
  struct Entry {
    std::string name;
    std::uint32_t attributes = 0;
  };
  void Take(const FoundEntry& found, Entry* entry);

  Platform& platform_;
  FindHandle* search_ = nullptr;
  std::string folder_;
  bool pattern_has_folder_ = false;
  Entry current_;
  Entry next_;
};

}  // namespace tw
