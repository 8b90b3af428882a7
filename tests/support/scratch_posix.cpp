/*
 * Makes, inspects and removes the tests' files and folders with POSIX calls. Paths from the tests
 * may hold backslashes and go through Native() before a system call sees them. Failed set-up steps
 * fail the running test, while the queries answer false or an empty list.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "gtest/gtest.h"
#include "support/scratch.h"

namespace tw_test {
std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

ScratchFolder::ScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string name =
      std::string(base != nullptr ? base : "/tmp") + "/tarnwick-test-XXXXXX";
  // mkdtemp writes the chosen letters over the six X's in place, so the name is final only after
  // this call.
  if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = name;
}

bool Exists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a dangling symbolic link still exists here, whereas IsFolder
  // follows a link to its target.
  return lstat(Native(path).c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(Native(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void MakeFolder(const std::string& path) {
  if (mkdir(Native(path).c_str(), 0777) != 0)
    ADD_FAILURE() << "cannot make " << path;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = opendir(Native(folder).c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

void SetHidden(const std::string& path) {
  static const char kHidden[] = "0x2";
  // The size leaves out the terminating zero, so three bytes are stored.
  if (lsetxattr(Native(path).c_str(), "user.DOSATTRIB", kHidden,
                sizeof kHidden - 1, 0) != 0)
    ADD_FAILURE() << "cannot hide " << path;
}

void SetReadOnly(const std::string& path, bool read_only) {
  struct stat status;
  const std::string native = Native(path);
  if (stat(native.c_str(), &status) != 0) {
    ADD_FAILURE() << "no " << path;
    return;
  }
  // Setting read-only clears the write bits of owner, group and others, but undoing it gives back
  // the owner's alone: 0664 becomes 0444, then 0644.
  const mode_t mode =
      read_only ? status.st_mode & ~mode_t{0222} : status.st_mode | S_IWUSR;
  if (chmod(native.c_str(), mode & 07777) != 0)
    ADD_FAILURE() << "cannot chmod " << path;
}

bool IsReadOnly(const std::string& path) {
  struct stat status;
  return stat(Native(path).c_str(), &status) == 0 &&
         (status.st_mode & S_IWUSR) == 0;
}

void RemoveTree(const std::string& path) {
  const std::string native = Native(path);
  struct stat status;
  if (lstat(native.c_str(), &status) != 0) return;
  // The status comes from lstat, so a symbolic link to a folder is unlinked and its target left
  // untouched.
  if (S_ISDIR(status.st_mode)) {
    // Listing a folder and unlinking its entries need the owner's permissions on the folder
    // itself; a read-only file needs no such step.
    chmod(native.c_str(), 0700);
    for (const std::string& name : ListNames(native))
      RemoveTree(native + "/" + name);
    rmdir(native.c_str());
  } else {
    unlink(native.c_str());
  }
}

CurrentFolder::CurrentFolder(const std::string& path) {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) != nullptr) previous_ = buffer;
  if (chdir(Native(path).c_str()) != 0) ADD_FAILURE() << "cannot cd " << path;
}

CurrentFolder::~CurrentFolder() {
  if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot cd back";
}

}  // namespace tw_test
