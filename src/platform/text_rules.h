// How path texts are read: which bytes open a double-byte character of the
// ANSI code page, and which bytes separate path components.
#pragma once

#include <cstddef>
#include <string_view>

namespace tw {

class TextRules {
 public:
  virtual ~TextRules() = default;
  virtual bool IsLeadByte(unsigned char byte) const = 0;
  virtual bool IsSeparator(char byte) const = 0;
};

// The width of the character that starts at `position`: 2 for a lead byte
// that has a trail byte behind it, else 1. A lead byte that is the text's
// last byte counts as a character of its own, so that no walk over a text
// reads past its end.
inline std::size_t CharacterWidth(std::string_view text, std::size_t position,
                                  const TextRules& rules) {
  const bool lead =
      rules.IsLeadByte(static_cast<unsigned char>(text[position]));
  return lead && position + 1 < text.size() ? 2 : 1;
}

}  // namespace tw
