// The lines of the library's log (TARNWICK_LOG), written here and read back
// here: the Windows command line learns a failure's step and paths from the
// line its call left, since the DLL exports nothing but the six operations.
//
// A line is a stamp (when, which process and thread) and what it tells:
//   2026-01-02T03:04:05.678Z pid=1 tid=2 DoCreateFolder("a") = 1
//   ... DoMoveFile("b", "a", 0) = 0 step=copy path="a" path2="b"
//       side=source win32=2 native=2 "No such file or directory"
//   ... notice DoMoveFile style=4 caption="..." text="..." shown=box answer=Yes
// Texts are quoted by LogText, so that no name can end a field or forge a
// line; everything a parser must find lies outside the quotes.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tw {

// A text for a log line: in double quotes, with the bytes that are not
// printable ASCII (and the quote and backslash) escaped as \xNN, \" and \\;
// NULL for a null pointer.
std::string LogText(const char* text);
std::string LogText(const std::string& text);

// A stamped line's parts: the stamp's time, process and thread, and the
// text after them.
struct StampedLine {
  std::string_view when;
  unsigned long pid = 0;
  unsigned long tid = 0;
  std::string_view text;
};

// stamp ("<when> pid=<n> tid=<n>", as Process::Stamp makes it), a space,
// and the text.
std::string Stamped(const std::string& stamp, const std::string& text);
bool ParseStamped(std::string_view line, StampedLine* parts);

// One export call's answer as its line tells it.
struct CallLine {
  std::string export_name;
  std::string arguments;  // as the call described them, texts by LogText
  bool succeeded = false;
  // After a 0 only: the failing step, its paths (path2 empty when the step
  // names one path), the side of a copy's failure and the cause, with the
  // system's sentence for cause.native.
  std::string step;
  std::string path;
  std::string path2;
  CopySide side = CopySide::kUnknown;
  SystemError cause;
  std::string message;
};

std::string CallLineText(const CallLine& line);
// False for a text that is no call's answer (a notice, a damaged line).
bool ParseCallLine(std::string_view text, CallLine* line);

// A notice the call showed, or answered without a box, and its answer.
struct NoticeLine {
  std::string export_name;
  unsigned style = 0;
  std::string caption;
  std::string text;
  std::string shown;   // box, stderr, none or handler
  std::string answer;  // the button's word
};

std::string NoticeLineText(const NoticeLine& line);
bool ParseNoticeLine(std::string_view text, NoticeLine* line);

}  // namespace tw
