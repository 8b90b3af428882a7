/*
 * Makes, inspects, changes and removes the tests' files and folders with the ANSI Win32 calls.
 * Paths already hold backslashes, so Native() returns them as they are and the other functions do
 * without it. GetFileAttributesA is the common probe: its INVALID_FILE_ATTRIBUTES answer means
 * absent to the queries, nothing to do to RemoveTree, and a test failure to the attribute setters.
 */
#include <windows.h>

#include <algorithm>

#include "gtest/gtest.h"
#include "support/scratch.h"

namespace tw_test {

std::string Native(std::string path) { return path; }

ScratchFolder::ScratchFolder() {
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  std::string folder = base;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  for (unsigned attempt = GetTickCount();; ++attempt) {
    std::string candidate = folder + "\\tarnwick-test-" +
                            std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(attempt);
    // Creating the folder is also the test of whether the name is free, so two programs cannot
    // both take the same one.
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    // Only a taken name is worth another attempt; another error, such as a missing parent, would
    // come back each time and keep the loop running.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make a scratch folder";
      return;
    }
  }
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void MakeFolder(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr))
    ADD_FAILURE() << "cannot make " << path;
}

std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

void ChangeAttribute(const std::string& path, DWORD bit, bool set) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    ADD_FAILURE() << "no " << path;
    return;
  }
  // The other attributes stay as they were: hiding a file with 0x20 gives 0x22, and clearing
  // read-only from 0x21 gives 0x20.
  const DWORD changed = set ? attributes | bit : attributes & ~bit;
  if (!SetFileAttributesA(path.c_str(), changed))
    ADD_FAILURE() << "cannot set attributes of " << path;
}

}  // namespace

void SetHidden(const std::string& path) {
  ChangeAttribute(path, FILE_ATTRIBUTE_HIDDEN, true);
}

void SetReadOnly(const std::string& path, bool read_only) {
  ChangeAttribute(path, FILE_ATTRIBUTE_READONLY, read_only);
}

bool IsReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void RemoveTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // The read-only attribute would make the delete calls below fail. The tests below use the
  // attributes read before this change.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL |
                                       (attributes & FILE_ATTRIBUTE_DIRECTORY));
  // A folder that is a reparse point, such as a junction, is not entered, since that would delete
  // the contents of its target; the next branch removes the link alone.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    for (const std::string& name : ListNames(path))
      RemoveTree(path + "\\" + name);
    RemoveDirectoryA(path.c_str());
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RemoveDirectoryA(path.c_str());
  } else {
    DeleteFileA(path.c_str());
  }
}

CurrentFolder::CurrentFolder(const std::string& path) {
  char buffer[MAX_PATH];
  // The current folder belongs to the whole process, so it is noted before the change, and nested
  // changes must end in reverse order.
  if (GetCurrentDirectoryA(sizeof buffer, buffer) != 0) previous_ = buffer;
  if (!SetCurrentDirectoryA(path.c_str()))
    ADD_FAILURE() << "cannot cd " << path;
}

CurrentFolder::~CurrentFolder() {
  if (!SetCurrentDirectoryA(previous_.c_str()))
    ADD_FAILURE() << "cannot cd back";
}

}  // namespace tw_test
