#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/system.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_text.h"

namespace tarnwick_cli {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

namespace {

// The path as the library gives it to the system: its separator rule (a
// backslash separates as a slash does, unless it is a GBK character's
// second byte), so that the tool looks at the folder the library copies.
std::string SystemSpelling(const std::string& path) {
  return tw::posix::ToPosixPath(path, tw::posix::ProcessRules());
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(SystemSpelling(path).c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode);
}

// A dot-file is hidden natively; the hidden mark a file may carry besides
// is left unread, so the count may be a little high.
std::int64_t VisibleFilesIn(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return -1;
  std::int64_t files = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    if (entry->d_type == DT_REG) {
      ++files;
    } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat status;
      if (fstatat(dirfd(listing), entry->d_name, &status, 0) == 0 &&
          S_ISREG(status.st_mode))
        ++files;
    }
  }
  closedir(listing);
  return files;
}

bool Exists(const std::string& path) {
  struct stat status;
  return stat(SystemSpelling(path).c_str(), &status) == 0;
}

const tw::TextRules& PathRules() { return tw::posix::ProcessRules(); }

// Both separators already separate in the native library.
std::string LibrarySpelling(std::string path) { return path; }

void SetEnvironment(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

}  // namespace tarnwick_cli
