// Fixtures past MAX_PATH for the Windows tests: made and read with wide
// "\\?\" calls of the tests' own, which reach what the ANSI calls of
// scratch.h cannot. Paths are absolute and ASCII; names may be any text.
#pragma once

#include <string>
#include <vector>

namespace tw_test {

using WideNames = std::vector<std::wstring>;

// The wide, prefixed spelling of an absolute ASCII path, and of a name in
// such a folder.
std::wstring Long(const std::string& path);
std::wstring Long(const std::string& folder, const std::wstring& name);

void WriteLong(const std::wstring& path, const std::string& content);
std::string ReadLong(const std::wstring& path);  // "<missing>" when absent
// What is left to read of an open file (a HANDLE), which is closed then.
std::string ReadAndClose(void* file);
// The names in a folder, sorted, without "." and "..".
WideNames ListLong(const std::wstring& folder);
// Removes a file or a whole tree, forcing read-only entries.
void RemoveLong(const std::wstring& path);

// A path below `folder` of `length` bytes, in components of at most 200
// bytes, each spelled with `letter`.
std::string DeepBelow(const std::string& folder, std::size_t length,
                      char letter);
// Makes every missing folder of the chain.
void MakeLongChain(const std::string& path);

}  // namespace tw_test
