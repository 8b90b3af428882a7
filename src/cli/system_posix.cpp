#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/system.h"

namespace tarnwick_cli {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// Both separators already separate in the native library.
std::string LibrarySpelling(std::string path) { return path; }

void SetEnvironment(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

}  // namespace tarnwick_cli
