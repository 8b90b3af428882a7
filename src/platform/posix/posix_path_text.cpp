// What the POSIX backend makes of a narrow path text: where separators are,
// how FindFirstFile patterns match, and the folder and the name a POSIX path
// holds.
#include "platform/posix/posix_path_text.h"

#include <algorithm>

namespace tw::posix {
namespace {

bool OnlyStars(std::string_view text) {
  return text.find_first_not_of('*') == std::string_view::npos;
}

}  // namespace

std::string ToPosixPath(std::string_view path, const TextRules& rules) {
  std::string posix(path);
  for (std::size_t i = 0; i < posix.size();) {
    const std::size_t width = CharacterWidth(posix, i, rules);
    if (width == 1 && posix[i] == '\\') posix[i] = '/';
    i += width;
  }
  return posix;
}

// The usual one-star backtracking: when a character fails, the last '*' takes
// one more character of the name and the pattern resumes after it. Giving up
// earlier stars loses nothing, since the later one can take whatever they
// would have.
bool MatchesPattern(std::string_view name, std::string_view pattern,
                    const TextRules& rules) {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t star = kNoStar;
  std::size_t star_name = 0;
  while (n < name.size()) {
    const std::size_t name_width = CharacterWidth(name, n, rules);
    if (p < pattern.size()) {
      const std::size_t pattern_width = CharacterWidth(pattern, p, rules);
      if (pattern_width == 1 && pattern[p] == '*') {
        star = p++;
        star_name = n;
        continue;
      }
      if (pattern_width == 1 && pattern[p] == '?') {
        ++p;
        n += name_width;
        continue;
      }
      if (pattern_width == name_width &&
          pattern.compare(p, pattern_width, name, n, name_width) == 0) {
        p += pattern_width;
        n += name_width;
        continue;
      }
    }
    if (star == kNoStar) return false;
    p = star + 1;
    star_name += CharacterWidth(name, star_name, rules);
    n = star_name;
  }
  std::string_view rest = pattern.substr(p);
  rest.remove_prefix(std::min(rest.find_first_not_of('*'), rest.size()));
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  return OnlyStars(rest);
}

namespace {

// Trailing slashes name the same entry; the root's are all it has.
std::string_view WithoutTrailingSlashes(std::string_view posix_path) {
  while (posix_path.size() > 1 && posix_path.back() == '/')
    posix_path.remove_suffix(1);
  return posix_path;
}

}  // namespace

std::string_view LastComponent(std::string_view posix_path) {
  posix_path = WithoutTrailingSlashes(posix_path);
  const std::size_t slash = posix_path.rfind('/');
  return slash == std::string_view::npos ? posix_path
                                         : posix_path.substr(slash + 1);
}

std::string FolderOf(std::string_view posix_path) {
  posix_path = WithoutTrailingSlashes(posix_path);
  const std::size_t slash = posix_path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(posix_path.substr(0, slash));
}

}  // namespace tw::posix
