// Small file-system fixtures for the tests, written with each platform's own
// calls so that they never depend on the library under test.
//
// Paths are joined with a backslash, as the library's callers do; the
// native helpers turn it into a slash (test names are ASCII).
#pragma once

#include <string>
#include <vector>

namespace tw_test {

// A fresh, empty folder that is removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // The folder's path, a backslash and `relative`.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

std::string Join(const std::string& folder, const std::string& name);

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);  // "<missing>" when absent
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
void MakeFolder(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListNames(const std::string& folder);

// Sets or clears the attribute the native way: the hidden attribute on
// Windows, the DOS attribute extended attribute natively; the read-only
// attribute on Windows, the owner's write bit natively.
void SetHidden(const std::string& path);
void SetReadOnly(const std::string& path, bool read_only);
bool IsReadOnly(const std::string& path);

// Removes a file or a whole tree, forcing read-only entries.
void RemoveTree(const std::string& path);

// The process's current folder, and a scoped change of it.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path);
  ~CurrentFolder();

 private:
  std::string previous_;
};

// The path as the system's own calls take it: backslashes become slashes
// natively.
std::string Native(std::string path);

// True on the Windows build (run under Wine here): some cases differ
// where Wine itself differs from Windows.
constexpr bool kWindowsBuild =
#ifdef _WIN32
    true;
#else
    false;
#endif

}  // namespace tw_test
