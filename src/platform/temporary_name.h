// The names of the temporaries a copy writes beside its target before the
// target takes the new content. Both backends use this one spelling, so that
// a copy can tell a temporary that a killed process left behind (its owner
// is gone) from one that a running copy is still writing.
//
//   .tarnwick-<process id, decimal>-<serial, hex>.tmp
//
// The leading dot hides it from POSIX listings; the Win32 backend also gives
// it the hidden attribute.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// The name (one path component) of a temporary made by process `owner`.
std::string TemporaryName(std::uint32_t owner, std::uint32_t serial);

// True when `name` is spelled as TemporaryName spells it; *owner then holds
// the process id it names.
bool ParseTemporaryName(std::string_view name, std::uint32_t* owner);

}  // namespace tw
