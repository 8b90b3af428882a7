#include "core/failure_text.h"

namespace tw {
namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// How many bytes at `position` spell a control character: a C0 control or
// DEL, or, in a text whose code page is not double-byte, a C1 control as
// UTF-8 spells it (U+0080 to U+009F: \xc2\x9b is a terminal's CSI). In GBK,
// 0xC2 opens a character of its own. 0 for any other character.
std::size_t ControlWidth(std::string_view text, std::size_t position,
                         const TextRules& rules) {
  const auto byte = static_cast<unsigned char>(text[position]);
  if (IsControl(byte)) return 1;
  if (byte != 0xC2 || rules.IsLeadByte(byte) || position + 1 == text.size())
    return 0;
  const auto next = static_cast<unsigned char>(text[position + 1]);
  return next >= 0x80 && next <= 0x9F ? 2 : 0;
}

// The characters that keep their meaning inside double quotes.
bool SpecialInDoubleQuotes(char c) {
  return c == '"' || c == '$' || c == '`' || c == '\\' || c == '!';
}

// One control byte as $'...' spells it.
void AppendEscaped(std::string* out, unsigned char byte) {
  static const char kLetters[] = "abtnvfr";  // 0x07 to 0x0D
  out->push_back('\\');
  if (byte >= 0x07 && byte <= 0x0D) {
    out->push_back(kLetters[byte - 0x07]);
    return;
  }
  out->push_back(static_cast<char>('0' + (byte >> 6)));
  out->push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
  out->push_back(static_cast<char>('0' + (byte & 7)));
}

struct SideText {
  CopySide side;
  const char* name;
};

constexpr SideText kSideNames[] = {
    {CopySide::kSourceMissing, "source-missing"},
    {CopySide::kSourceUnreadable, "source"},
    {CopySide::kSourceIsFolder, "source-folder"},
    {CopySide::kTarget, "target"},
    {CopySide::kSameFile, "same-file"},
};

}  // namespace

std::string ShellQuoted(std::string_view name, const TextRules& rules) {
  bool has_control = false;
  bool has_single_quote = false;
  bool double_quotes_fit = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    has_control = has_control || ControlWidth(name, i, rules) != 0;
    has_single_quote = has_single_quote || name[i] == '\'';
    double_quotes_fit = double_quotes_fit && !SpecialInDoubleQuotes(name[i]);
  }
  if (has_single_quote && !has_control && double_quotes_fit)
    return "\"" + std::string(name) + "\"";
  std::string out = "'";
  bool escaping = false;     // inside $'...'
  bool just_closed = false;  // $'...' closed and a quote opened right after
  for (std::size_t i = 0; i < name.size();) {
    const char c = name[i];
    const std::size_t control = ControlWidth(name, i, rules);
    just_closed = (control != 0) != escaping && escaping;
    if ((control != 0) != escaping) {
      out += escaping ? "''" : "'$'";
      escaping = !escaping;
    }
    if (escaping) {
      for (const char byte : name.substr(i, control))
        AppendEscaped(&out, static_cast<unsigned char>(byte));
      i += control;
      continue;
    }
    if (c == '\'') {
      // A quote right after $'...' needs no quotes around it, as cp has it.
      if (just_closed) out.pop_back();
      out += just_closed ? "\\''" : "'\\''";
    } else {
      out.push_back(c);
    }
    ++i;
  }
  out.push_back('\'');
  return out;
}

std::string CopyFailureText(CopySide side, const std::string& source,
                            const std::string& target, const std::string& why,
                            const TextRules& rules) {
  const auto quoted = [&](const std::string& name) {
    return ShellQuoted(name, rules);
  };
  switch (side) {
    case CopySide::kSourceMissing:
      return "cannot stat " + quoted(source) + ": " + why;
    case CopySide::kSourceUnreadable:
      return "cannot open " + quoted(source) + " for reading: " + why;
    case CopySide::kSourceIsFolder:
      return quoted(source) + " is a folder";
    case CopySide::kTarget:
      return "cannot create regular file " + quoted(target) + ": " + why;
    case CopySide::kSameFile:
      return quoted(source) + " and " + quoted(target) + " are the same file";
    case CopySide::kUnknown:
      break;
  }
  return "cannot copy " + quoted(source) + " to " + quoted(target) + ": " + why;
}

std::string RefusedTargetText(const std::string& target, std::uint32_t marks,
                              const TextRules& rules) {
  return ShellQuoted(target, rules) +
         ((marks & attribute::kHidden) != 0 ? " is hidden" : " is read-only") +
         ": a hidden or read-only target is refused, as on Windows";
}

const char* CopySideName(CopySide side) {
  for (const SideText& known : kSideNames)
    if (known.side == side) return known.name;
  return nullptr;
}

CopySide CopySideNamed(std::string_view name) {
  for (const SideText& known : kSideNames)
    if (name == known.name) return known.side;
  return CopySide::kUnknown;
}

}  // namespace tw
