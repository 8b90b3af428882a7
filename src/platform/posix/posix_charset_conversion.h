// The library's GBK text in the charset a terminal or a locale shows.
#pragma once

#include <string>
#include <string_view>

namespace tw::posix {

// GBK text in the given charset; the bytes as they are when the charset is
// GBK's own or cannot be converted to, '?' for a character it lacks (and
// then false in *whole, when given).
std::string ConvertFromGbk(std::string_view text, const std::string& charset,
                           bool* whole = nullptr);

}  // namespace tw::posix
