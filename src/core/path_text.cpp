#include "core/path_text.h"

namespace tw {
namespace {

// Width of the character that starts at `position`: 2 for a lead byte that
// has a trail byte behind it, else 1.
std::size_t CharacterWidth(std::string_view text, std::size_t position,
                           const TextRules& rules) {
  const bool lead =
      rules.IsLeadByte(static_cast<unsigned char>(text[position]));
  return lead && position + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::ptrdiff_t LastSeparator(std::string_view text, const TextRules& rules) {
  std::ptrdiff_t last = -1;
  for (std::size_t i = 0; i < text.size(); i += CharacterWidth(text, i, rules))
    if (rules.IsSeparator(text[i])) last = static_cast<std::ptrdiff_t>(i);
  return last;
}

std::string_view ParentOf(std::string_view text, const TextRules& rules) {
  const std::ptrdiff_t last = LastSeparator(text, rules);
  return last < 0 ? std::string_view() : text.substr(0, last);
}

std::string_view NameOf(std::string_view text, const TextRules& rules) {
  const std::ptrdiff_t last = LastSeparator(text, rules);
  return text.substr(static_cast<std::size_t>(last + 1));
}

std::string_view TrimTrailingSeparators(std::string_view text,
                                        const TextRules& rules) {
  // The end of the last character that is not a separator.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t width = CharacterWidth(text, i, rules);
    if (width == 2 || !rules.IsSeparator(text[i])) keep = i + width;
    i += width;
  }
  return text.substr(0, keep);
}

bool IsOneComponent(std::string_view name, const TextRules& rules) {
  if (name.empty() || name == "." || name == "..") return false;
  // The system's own calls read these bytes wherever they stand, a trail
  // byte's place included.
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return false;
  for (std::size_t i = 0; i < name.size(); i += CharacterWidth(name, i, rules))
    if (rules.IsSeparator(name[i])) return false;
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder).append(1, '\\').append(name);
  return joined;
}

std::string JoinTrimmed(std::string_view folder, std::string_view name,
                        const TextRules& rules) {
  return JoinPath(TrimTrailingSeparators(folder, rules), name);
}

}  // namespace tw
