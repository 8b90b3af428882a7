#include "core/failure_text.h"

namespace tw {
namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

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

std::string ShellQuoted(std::string_view name) {
  bool has_control = false;
  bool has_single_quote = false;
  bool double_quotes_fit = true;
  for (const char c : name) {
    has_control = has_control || IsControl(static_cast<unsigned char>(c));
    has_single_quote = has_single_quote || c == '\'';
    double_quotes_fit = double_quotes_fit && !SpecialInDoubleQuotes(c);
  }
  if (has_single_quote && !has_control && double_quotes_fit)
    return "\"" + std::string(name) + "\"";
  std::string out = "'";
  bool escaping = false;     // inside $'...'
  bool just_closed = false;  // $'...' closed and a quote opened right after
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    just_closed = IsControl(byte) != escaping && escaping;
    if (IsControl(byte) != escaping) {
      out += escaping ? "''" : "'$'";
      escaping = !escaping;
    }
    if (escaping) {
      AppendEscaped(&out, byte);
    } else if (c == '\'') {
      // A quote right after $'...' needs no quotes around it, as cp has it.
      if (just_closed) out.pop_back();
      out += just_closed ? "\\''" : "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string CopyFailureText(CopySide side, const std::string& source,
                            const std::string& target, const std::string& why) {
  switch (side) {
    case CopySide::kSourceMissing:
      return "cannot stat " + ShellQuoted(source) + ": " + why;
    case CopySide::kSourceUnreadable:
      return "cannot open " + ShellQuoted(source) + " for reading: " + why;
    case CopySide::kSourceIsFolder:
      return ShellQuoted(source) + " is a folder";
    case CopySide::kTarget:
      return "cannot create regular file " + ShellQuoted(target) + ": " + why;
    case CopySide::kSameFile:
      return ShellQuoted(source) + " and " + ShellQuoted(target) +
             " are the same file";
    case CopySide::kUnknown:
      break;
  }
  return "cannot copy " + ShellQuoted(source) + " to " + ShellQuoted(target) +
         ": " + why;
}

std::string RefusedTargetText(const std::string& target, std::uint32_t marks) {
  return ShellQuoted(target) +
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
