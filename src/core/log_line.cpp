/*
 * Turns calls and notices into one-line log texts and reads such texts back into the same
 * structures. Each writer is paired with a parser that asks for the same literals in the same
 * order, so a field added, renamed or moved on one side must change on the other too. The parsers
 * share a cursor that eats the line from the left and stops at the first mismatch. Free texts go
 * through LogText on the way out and are unescaped on the way in.
 */
#include "core/log_line.h"

#include <charconv>

#include "core/failure_text.h"

namespace tw {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// Reads a line's fields from its start; every read answers false, leaving
// the reader anywhere, when the text is not what was asked for.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}

  bool AtEnd() const { return rest_.empty(); }
  std::string_view Rest() const { return rest_; }
  // A mismatch consumes nothing, unlike a failure of the other reads; optional fields and the
  // choice between 1 and 0 depend on that. A literal longer than the rest simply fails to match,
  // since substr clamps.
  bool Next(std::string_view literal) {
    if (rest_.substr(0, literal.size()) != literal) return false;
    rest_.remove_prefix(literal.size());
    return true;
  }
  // The text up to the next space (or the end); never empty.
  bool Word(std::string_view* word) {
    const std::size_t end = rest_.find(' ');
    *word = rest_.substr(0, end);
    // Uses the word's size rather than end, which is npos for the last word of a line.
    rest_.remove_prefix(word->size());
    return !word->empty();
  }
  template <typename Number>
  bool Count(Number* number) {
    // from_chars skips no spaces and fails on overflow. It stops at the first non-digit, so in
    // "12x" it takes 12 and the next literal must reject the x.
    const auto [end, failed] =
        std::from_chars(rest_.data(), rest_.data() + rest_.size(), *number);
    if (failed != std::errc()) return false;
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    return true;
  }
  // A text as LogText wrote it, its escapes undone.
  bool Quoted(std::string* text) {
    if (!Next("\"")) return false;
    text->clear();
    while (!rest_.empty() && rest_.front() != '"') {
      if (rest_.front() != '\\') {
        text->push_back(rest_.front());
        rest_.remove_prefix(1);
      } else if (!Escape(text)) {
        return false;
      }
    }
    // The loop also ends when the text runs out, so a missing closing quote fails here.
    return Next("\"");
  }
  // The text up to the first `end` outside quotes, the quoted texts kept as
  // they are written.
  bool UpTo(char end, std::string* text) {
    // Leaves the end character unread for the caller to match. In ("a)", 0) the first parenthesis
    // is inside quotes, so the text runs to the second.
    bool quoted = false;
    for (std::size_t i = 0; i < rest_.size(); ++i) {
      if (quoted && rest_[i] == '\\') {
        // Skips the escaped character, so that \" does not close the quotes.
        ++i;
      } else if (rest_[i] == '"') {
        quoted = !quoted;
      } else if (!quoted && rest_[i] == end) {
        text->assign(rest_.substr(0, i));
        rest_.remove_prefix(i);
        return true;
      }
    }
    return false;
  }

 private:
  // Expects a backslash at the front. For example, \x0a gives 0 * 16 + 10, a newline.
  bool Escape(std::string* text) {
    if (rest_.size() >= 2 && (rest_[1] == '"' || rest_[1] == '\\')) {
      text->push_back(rest_[1]);
      rest_.remove_prefix(2);
      return true;
    }
    if (rest_.size() < 4 || rest_[1] != 'x') return false;
    const int high = HexValue(rest_[2]);
    const int low = HexValue(rest_[3]);
    if (high < 0 || low < 0) return false;
    text->push_back(static_cast<char>(high * 16 + low));
    rest_.remove_prefix(4);
    return true;
  }

  std::string_view rest_;
};

// The call's failure after its " = 0": step, paths, side and cause.
bool ReadFailure(FieldReader& reader, CallLine* line) {
  std::string_view word;
  if (!reader.Next(" step=") || !reader.Word(&word)) return false;
  line->step.assign(word);
  if (!reader.Next(" path=") || !reader.Quoted(&line->path)) return false;
  line->path2.clear();
  // An absent path2 is fine, but one that is present and damaged fails the line.
  if (reader.Next(" path2=") && !reader.Quoted(&line->path2)) return false;
  line->side = CopySide::kUnknown;
  if (reader.Next(" side=")) {
    if (!reader.Word(&word)) return false;
    line->side = CopySideNamed(word);
  }
  std::uint32_t win32 = 0;
  if (!reader.Next(" win32=") || !reader.Count(&win32)) return false;
  line->cause.win32 = Win32Error{win32};
  return reader.Next(" native=") && reader.Count(&line->cause.native) &&
         reader.Next(" ") && reader.Quoted(&line->message) && reader.AtEnd();
}

}  // namespace

std::string LogText(const char* text) {
  if (text == nullptr) return "NULL";
  std::string quoted = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and would index
    // kHexDigits wrongly after the shift.
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"' || byte == '\\') {
      quoted.push_back('\\');
      quoted.push_back(*p);
    } else if (byte >= 0x20 && byte < 0x7F) {
      quoted.push_back(*p);
    } else {
      quoted += "\\x";
      quoted.push_back(kHexDigits[byte >> 4]);
      quoted.push_back(kHexDigits[byte & 0xF]);
    }
  }
  quoted.push_back('"');
  return quoted;
}

// Passing c_str() means that anything after an embedded NUL is left out.
std::string LogText(const std::string& text) { return LogText(text.c_str()); }

std::string Stamped(const std::string& stamp, const std::string& text) {
  return stamp + " " + text;
}

// The parts are views into line, so they must not outlive its buffer.
bool ParseStamped(std::string_view line, StampedLine* parts) {
  FieldReader reader(line);
  if (!reader.Word(&parts->when) || !reader.Next(" pid=") ||
      !reader.Count(&parts->pid) || !reader.Next(" tid=") ||
      !reader.Count(&parts->tid) || !reader.Next(" "))
    return false;
  parts->text = reader.Rest();
  return true;
}

// The arguments are written as they stand, so texts in them must already be quoted or
// ParseCallLine may stop at the wrong parenthesis.
std::string CallLineText(const CallLine& line) {
  std::string text = line.export_name + "(" + line.arguments + ")";
  if (line.succeeded) return text + " = 1";
  text += " = 0 step=" + line.step + " path=" + LogText(line.path);
  if (!line.path2.empty()) text += " path2=" + LogText(line.path2);
  // A side without a name leaves the field out, and ReadFailure then gives kUnknown.
  if (const char* side = CopySideName(line.side))
    text += " side=" + std::string(side);
  return text + " win32=" + std::to_string(ErrorNumber(line.cause.win32)) +
         " native=" + std::to_string(line.cause.native) + " " +
         LogText(line.message);
}

bool ParseCallLine(std::string_view text, CallLine* line) {
  FieldReader reader(text);
  std::string name;
  // The name may hold no space or quote, which keeps other kinds of line from passing as a call.
  if (!reader.UpTo('(', &name) || name.empty() ||
      name.find_first_of(" \"") != std::string::npos)
    return false;
  line->export_name = name;
  if (!reader.Next("(") || !reader.UpTo(')', &line->arguments) ||
      !reader.Next(") = "))
    return false;
  line->succeeded = reader.Next("1");
  // After a 1 nothing may follow, so " = 10" is refused. The failure fields of line are left as
  // they were.
  if (line->succeeded) return reader.AtEnd();
  return reader.Next("0") && ReadFailure(reader, line);
}

// Name, shown and answer go unquoted and are read back as single words, so none may be empty or
// contain a space.
std::string NoticeLineText(const NoticeLine& line) {
  return "notice " + line.export_name + " style=" + std::to_string(line.style) +
         " caption=" + LogText(line.caption) + " text=" + LogText(line.text) +
         " shown=" + line.shown + " answer=" + line.answer;
}

bool ParseNoticeLine(std::string_view text, NoticeLine* line) {
  FieldReader reader(text);
  std::string_view name;
  std::string_view shown;
  std::string_view answer;
  if (!reader.Next("notice ") || !reader.Word(&name) ||
      !reader.Next(" style=") || !reader.Count(&line->style) ||
      !reader.Next(" caption=") || !reader.Quoted(&line->caption) ||
      !reader.Next(" text=") || !reader.Quoted(&line->text) ||
      !reader.Next(" shown=") || !reader.Word(&shown) ||
      !reader.Next(" answer=") || !reader.Word(&answer) || !reader.AtEnd())
    return false;
  // The three words are copied once the whole line has matched, but style, caption and text may
  // already be overwritten when the answer is false.
  line->export_name.assign(name);
  line->shown.assign(shown);
  line->answer.assign(answer);
  return true;
}

}  // namespace tw
