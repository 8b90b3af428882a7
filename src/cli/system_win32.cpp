#include <io.h>
#include <windows.h>

#include <algorithm>

#include "cli/system.h"
#include "platform/win32/win32_ansi_rules.h"
#include "platform/win32/win32_wide_path.h"

namespace tarnwick_cli {

// A console, not merely a character device: the runtime's _isatty also
// says yes for NUL, and a prompt there would wait for nobody.
bool IsTerminal(std::FILE* stream) {
  DWORD which = STD_ERROR_HANDLE;
  if (stream == stdin) which = STD_INPUT_HANDLE;
  if (stream == stdout) which = STD_OUTPUT_HANDLE;
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool IsConsole(std::FILE* stream) {
  DWORD mode = 0;
  return GetConsoleMode(
             reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))),
             &mode) != 0;
}

std::wstring WideFromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int wide =
      MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, converted.data(), wide);
  return converted;
}

// The system's messages (FormatMessageA) and the paths are in the ANSI code
// page; a console shows its own output code page (often the OEM one), and
// so would show GBK bytes as other characters.
void Write(std::FILE* stream, const std::string& text) {
  if (!IsConsole(stream)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::fflush(stream);
  const std::wstring wide = WideFromAnsi(text);
  const HANDLE console =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  for (std::size_t at = 0; at < wide.size();) {
    DWORD written = 0;
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
    if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) ||
        written == 0)
      return;
    at += written;
  }
}

namespace {

// The attributes of the entry the library reaches under the path: through
// the backend's own wide path (the code page's text decoded, made absolute,
// and past MAX_PATH given the "\\?\" prefix), as the library's calls take it.
DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(tw::win32::WidePath(path.c_str()).c_str());
}

}  // namespace

bool IsFolder(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::int64_t VisibleFilesIn(const std::string& folder) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  std::int64_t files = 0;
  do {
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY)) == 0)
      ++files;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

bool Exists(const std::string& path) {
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

const tw::TextRules& PathRules() { return tw::win32::kAnsiRules; }

// No GBK trail byte is a slash (they start at 0x40), so each slash byte is
// a separator the user typed.
std::string LibrarySpelling(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void SetEnvironment(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.c_str());
}

}  // namespace tarnwick_cli

namespace tw {

// The wide paths keep a thread's listed names (none in the tool, which
// lists nothing through them) until the thread ends, which in the tool is
// the process's end.
void ArrangeThreadEnd() {}

}  // namespace tw
