// Path arithmetic on narrow texts: the last separator, the parent, the name,
// the removal of trailing separators and the join.
//
// Every function walks the text from its start and steps over a double-byte
// character whole, so the trail byte of a GBK character (which may be 0x5C)
// is never taken for a backslash. A lead byte that is the text's last byte
// counts as a single byte: nothing here reads past the end of the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tw {

// Position of the last separator, or -1 when the text holds none.
std::ptrdiff_t LastSeparator(std::string_view text, const TextRules& rules);

// The text before the last separator; empty when there is none.
std::string_view ParentOf(std::string_view text, const TextRules& rules);

// The text after the last separator; the whole text when there is none.
std::string_view NameOf(std::string_view text, const TextRules& rules);

// The text without every separator at its end.
std::string_view TrimTrailingSeparators(std::string_view text,
                                        const TextRules& rules);

// Whether a name read from a directory listing may be joined to its folder:
// not empty, not "." or "..", without a NUL byte or a '/' (which every
// backend's file calls read as a separator, even in a trail byte's place),
// and without a character that the rules read as a separator. Double-byte
// characters are stepped over whole, so a GBK trail byte 0x5C separates only
// under rules that do not know GBK's lead bytes, as the backend then reads
// it too.
bool IsOneComponent(std::string_view name, const TextRules& rules);

// folder, one backslash, name: the library's "%s\%s".
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder without its trailing separators, joined to the name.
std::string JoinTrimmed(std::string_view folder, std::string_view name,
                        const TextRules& rules);

}  // namespace tw
