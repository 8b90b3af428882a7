/*
 * Creates, fills, lists and tears down files and folders whose paths may run past MAX_PATH. Narrow
 * ASCII paths go through Long() to gain the wide prefix before the wide Win32 calls see them.
 * Failing to write a file or make a chain fails the running test, while reading, listing and
 * removing answer an absent target with a marker, an empty list or nothing.
 */
#include "support/long_paths_win32.h"

#include <windows.h>

#include <algorithm>

#include "gtest/gtest.h"

namespace tw_test {

std::wstring Long(const std::string& path) {
  // Each byte is widened by itself, which is right for ASCII only. The prefix also turns off path
  // normalisation, so forward slashes, "." and ".." would be taken literally.
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

std::wstring Long(const std::string& folder, const std::wstring& name) {
  return Long(folder) + L"\\" + name;
}

void WriteLong(const std::wstring& path, const std::string& content) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot write a file: " << ::GetLastError();
    return;
  }
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
              &written, nullptr);
  ::CloseHandle(file);
}

std::string ReadLong(const std::wstring& path) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  return ReadAndClose(file);
}

std::string ReadAndClose(void* file) {
  std::string content;
  char buffer[64 * 1024];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with zero bytes, so the count has to end the loop
  // too.
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    content.append(buffer, got);
  ::CloseHandle(file);
  return content;
}

WideNames ListLong(const std::wstring& folder) {
  WideNames names;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

void RemoveLong(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // DeleteFileW refuses a read-only file, hence the reset just before; the directory bit is tested
  // in the value read earlier.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::DeleteFileW(path.c_str());
    return;
  }
  for (const std::wstring& name : ListLong(path))
    RemoveLong(path + L"\\" + name);
  ::RemoveDirectoryW(path.c_str());
}

std::string DeepBelow(const std::string& folder, std::size_t length,
                      char letter) {
  std::string path = folder;
  while (path.size() + 1 < length) {
    // With a folder of 10 bytes and a length of 300, the first piece is 200 letters (211 bytes
    // with its backslash) and the second 88, which makes 300.
    const std::size_t piece =
        std::min<std::size_t>(200, length - path.size() - 1);
    path += "\\" + std::string(piece, letter);
  }
  return path;
}

void MakeLongChain(const std::string& path) {
  // Starting at 3 steps over the backslash of the drive root: C:\a\b makes C:\a first, then the
  // whole path once find answers npos. Folders that already exist make the call fail harmlessly;
  // the check after the loop decides.
  for (std::size_t end = path.find('\\', 3);; end = path.find('\\', end + 1)) {
    ::CreateDirectoryW(Long(path.substr(0, end)).c_str(), nullptr);
    if (end == std::string::npos) break;
  }
  if (::GetFileAttributesW(Long(path).c_str()) == INVALID_FILE_ATTRIBUTES)
    ADD_FAILURE() << "cannot make " << path;
}

}  // namespace tw_test
