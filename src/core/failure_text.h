// How a failure reads: names quoted as GNU cp quotes them, and the sentence
// for a copy that says which side failed. Shared by the library's own
// messages and the tool's lines, so that a name prints the same in both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tw {

// A name as a shell would read it back, cp's "shell-escape-always" style:
// 'a b', "it's", and control bytes (an escape, a newline) as $'\033' outside
// the single quotes, so that no name can move the cursor or forge a line.
// Bytes from 0x80 up are printed as they are: they are the name's text in
// the code page (GBK) or the locale; only where the rules are not
// double-byte, a C1 control spelled in UTF-8 is escaped as cp escapes it.
std::string ShellQuoted(std::string_view name, const TextRules& rules);

// The sentence for a copy of source onto target that failed with the
// system's `why`, worded by the side the failure is about.
std::string CopyFailureText(CopySide side, const std::string& source,
                            const std::string& target, const std::string& why,
                            const TextRules& rules);

// The sentence for a copy refused because its target is hidden or
// read-only (attribute::kHidden, kReadOnly in `marks`): the library's rule,
// as Windows' CopyFile has it, rather than the system's words.
std::string RefusedTargetText(const std::string& target, std::uint32_t marks,
                              const TextRules& rules);

// The side's word in a log line ("source", "target", ...); null for
// CopySide::kUnknown, which a log line leaves out.
const char* CopySideName(CopySide side);
CopySide CopySideNamed(std::string_view name);

}  // namespace tw
