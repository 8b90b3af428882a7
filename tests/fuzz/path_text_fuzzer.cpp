// The path arithmetic against a plain reference, under four sets of rules:
// GBK or single-byte characters, with only the backslash or both slashes
// separating. Every text is exactly as long as its bytes, each in a buffer
// of its own, so that a read past its end is caught; one of them is cut
// just after a byte that could open a double-byte character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_text.h"

namespace {

class Rules final : public tw::TextRules {
 public:
  Rules(bool double_byte, bool slash_separates)
      : double_byte_(double_byte), slash_separates_(slash_separates) {}
  bool IsLeadByte(unsigned char byte) const override {
    return double_byte_ && byte >= 0x81 && byte <= 0xFE;
  }
  bool IsSeparator(char byte) const override {
    return byte == '\\' || (slash_separates_ && byte == '/');
  }

 private:
  bool double_byte_;
  bool slash_separates_;
};

const Rules kRules[] = {Rules(true, false), Rules(true, true),
                        Rules(false, false), Rules(false, true)};

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "path arithmetic differs from the reference: %s\n",
               what);
  std::abort();
}

// The text cut into characters first, every question then answered from
// the end of that list. A lead byte takes the byte after it along, when
// there is one.
class Reference {
 public:
  Reference(std::string_view text, const tw::TextRules& rules)
      : text_(text), rules_(rules) {
    for (std::size_t i = 0; i < text.size();) {
      const bool lead = rules.IsLeadByte(static_cast<unsigned char>(text[i]));
      const std::size_t width = lead && i + 1 < text.size() ? 2 : 1;
      characters_.push_back({i, width});
      i += width;
    }
  }

  std::ptrdiff_t LastSeparator() const {
    for (std::size_t k = characters_.size(); k-- > 0;)
      if (IsSeparator(k))
        return static_cast<std::ptrdiff_t>(characters_[k].start);
    return -1;
  }

  std::string Trimmed() const {
    std::size_t k = characters_.size();
    while (k > 0 && IsSeparator(k - 1)) --k;
    const std::size_t end =
        k == 0 ? 0 : characters_[k - 1].start + characters_[k - 1].width;
    return std::string(text_.substr(0, end));
  }

 private:
  struct Character {
    std::size_t start;
    std::size_t width;
  };
  bool IsSeparator(std::size_t k) const {
    return characters_[k].width == 1 &&
           rules_.IsSeparator(text_[characters_[k].start]);
  }

  std::string_view text_;
  const tw::TextRules& rules_;
  std::vector<Character> characters_;
};

// A buffer holding exactly these bytes, so that ASan sees its end.
struct ExactCopy {
  explicit ExactCopy(std::string_view bytes)
      : data(new char[bytes.size()]), size(bytes.size()) {
    if (size > 0) std::copy(bytes.begin(), bytes.end(), data.get());
  }
  std::string_view view() const { return std::string_view(data.get(), size); }
  std::unique_ptr<char[]> data;
  std::size_t size;
};

bool Inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() &&
          part.data() + part.size() <= whole.data() + whole.size());
}

void CheckOneText(std::string_view text, const tw::TextRules& rules) {
  const Reference reference(text, rules);
  const std::ptrdiff_t last = tw::LastSeparator(text, rules);
  Require(last == reference.LastSeparator(), "LastSeparator");

  const std::string_view parent = tw::ParentOf(text, rules);
  const std::string_view name = tw::NameOf(text, rules);
  Require(Inside(parent, text) && Inside(name, text),
          "a part that is not inside the text");
  if (last < 0) {
    Require(parent.empty(), "ParentOf without a separator");
    Require(name == text, "NameOf without a separator");
  } else {
    const auto at = static_cast<std::size_t>(last);
    Require(parent == text.substr(0, at), "ParentOf");
    Require(name == text.substr(at + 1), "NameOf");
  }

  const std::string_view trimmed = tw::TrimTrailingSeparators(text, rules);
  Require(Inside(trimmed, text), "a trimmed text that is not inside the text");
  Require(trimmed == reference.Trimmed(), "TrimTrailingSeparators");
  Require(tw::TrimTrailingSeparators(trimmed, rules) == trimmed,
          "trimming twice");
}

void CheckJoin(std::string_view folder, std::string_view name,
               const tw::TextRules& rules) {
  const std::string plain = std::string(folder) + "\\" + std::string(name);
  Require(tw::JoinPath(folder, name) == plain, "JoinPath");
  const std::string trimmed =
      Reference(folder, rules).Trimmed() + "\\" + std::string(name);
  Require(tw::JoinTrimmed(folder, name, rules) == trimmed, "JoinTrimmed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Up to the last byte that could open a double-byte character, which
  // thereby stands at the end of the text.
  std::size_t cut = input.size();
  while (cut > 0 && static_cast<unsigned char>(input[cut - 1]) < 0x81) --cut;
  const ExactCopy ending_in_lead(input.substr(0, cut));
  const ExactCopy folder(input.substr(0, size / 2));
  const ExactCopy name(input.substr(size / 2));
  for (const Rules& rules : kRules) {
    CheckOneText(input, rules);
    CheckOneText(ending_in_lead.view(), rules);
    CheckJoin(folder.view(), name.view(), rules);
  }
  return 0;
}
