// Which entries of a folder's listing a walk takes, decided from what the
// listing tells of each: its name and its attributes. The walk over a
// folder (folder_walk.h) decides by it, and so does the Windows command
// line, which lists a folder copy's source itself to tell which files the
// DLL copied.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace tw {

// The entries an operation takes. The walk passes over the others (and "."
// and "..") without looking at their names: an entry never taken is never
// joined either.
enum class WalkTakes { kEverything, kVisibleFiles, kVisibleFolders };

enum class EntryFate {
  kPassedOver,
  kTaken,
  // Taken by its attributes, but its name is not one path component
  // (IsOneComponent): nothing may be joined to it.
  kNotOneComponent,
};

EntryFate FateOf(WalkTakes takes, std::string_view name,
                 std::uint32_t attributes, const TextRules& rules);

}  // namespace tw
