// What the POSIX backend makes of a path text under the host's byte rules
// (posix_text.h): the path spelled for POSIX, the names a FindFirstFile
// pattern matches, and the folder and the name a POSIX path holds.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_rules.h"

namespace tw::posix {

// The path with every separating backslash turned into a slash; the trail
// byte of a double-byte character stays as it is even when it is 0x5C.
std::string ToPosixPath(std::string_view path, const TextRules& rules);

// Whether name matches a FindFirstFile pattern: '*' any run, '?' any one
// character, bytes compared exactly, and a '.' followed only by '*'s may
// match the end of the name, so "*.*" takes names without a dot too.
bool MatchesPattern(std::string_view name, std::string_view pattern,
                    const TextRules& rules);

// The name after the last slash of a POSIX path, trailing slashes ignored.
std::string_view LastComponent(std::string_view posix_path);

// The folder a POSIX path names its entry in, trailing slashes ignored: "."
// for a bare name, "/" for an entry of the root.
std::string FolderOf(std::string_view posix_path);

}  // namespace tw::posix
