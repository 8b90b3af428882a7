#include <windows.h>

#include <algorithm>

#include "cli/system.h"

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

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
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
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
