// The POSIX backend's FindFirstFile pattern matching against a plain
// reference, under GBK and single-byte rules. The reference cuts both texts
// into characters first (a lead byte takes the byte after it along, when
// there is one) and then matches them by the rules read straight: '*' any
// run of characters, '?' any one character, any other character itself, byte
// for byte (so case counts), and at the end of the name a '.' followed only
// by '*'s is matched by nothing, so that "*.*" takes names without a dot. The
// input is a flags byte (bit 0: GBK rules), the name, a NUL byte and the
// pattern.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_text.h"

namespace {

constexpr std::size_t kLongest = 64;

using Characters = std::vector<std::string_view>;

Characters Cut(std::string_view text, const tw::TextRules& rules) {
  Characters characters;
  for (std::size_t i = 0; i < text.size();) {
    const bool lead = rules.IsLeadByte(static_cast<unsigned char>(text[i]));
    const std::size_t width = lead && i + 1 < text.size() ? 2 : 1;
    characters.push_back(text.substr(i, width));
    i += width;
  }
  return characters;
}

// Whether name[n..] matches pattern[p..], every answer remembered so that a
// pattern of many stars takes no longer than the table has cells.
class Reference {
 public:
  Reference(const Characters& name, const Characters& pattern)
      : name_(name),
        pattern_(pattern),
        known_((name.size() + 1) * (pattern.size() + 1), kUnknown) {}

  bool Matches(std::size_t n, std::size_t p) {
    signed char& known = known_[n * (pattern_.size() + 1) + p];
    if (known == kUnknown) known = Decide(n, p) ? 1 : 0;
    return known == 1;
  }

 private:
  static constexpr signed char kUnknown = -1;

  bool Decide(std::size_t n, std::size_t p) {
    if (p == pattern_.size()) return n == name_.size();
    const std::string_view wanted = pattern_[p];
    if (wanted == "*")
      return Matches(n, p + 1) || (n < name_.size() && Matches(n + 1, p));
    if (n == name_.size()) return wanted == "." && OnlyStarsFrom(p + 1);
    if (wanted == "?") return Matches(n + 1, p + 1);
    return wanted == name_[n] && Matches(n + 1, p + 1);
  }

  bool OnlyStarsFrom(std::size_t p) const {
    for (; p < pattern_.size(); ++p)
      if (pattern_[p] != "*") return false;
    return true;
  }

  const Characters& name_;
  const Characters& pattern_;
  std::vector<signed char> known_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1),
                               size - 1);
  const std::size_t apart = std::min(input.find('\0'), input.size());
  // Each text in a buffer of its own, exactly as long, so that a read past
  // its end is caught.
  const std::string_view name_part = input.substr(0, apart);
  const std::string_view pattern_part =
      apart < input.size() ? input.substr(apart + 1) : std::string_view();
  if (name_part.size() > kLongest || pattern_part.size() > kLongest) return -1;
  const std::vector<char> name(name_part.begin(), name_part.end());
  const std::vector<char> pattern(pattern_part.begin(), pattern_part.end());
  const std::string_view name_text(name.data(), name.size());
  const std::string_view pattern_text(pattern.data(), pattern.size());

  const tw::posix::ByteRules rules((data[0] & 1) != 0);
  const Characters name_characters = Cut(name_text, rules);
  const Characters pattern_characters = Cut(pattern_text, rules);
  const bool expected =
      Reference(name_characters, pattern_characters).Matches(0, 0);
  if (tw::posix::MatchesPattern(name_text, pattern_text, rules) != expected)
    tw_fuzz::Fail(expected ? "the reference matches and the library does not"
                           : "the library matches and the reference does not",
                  std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
