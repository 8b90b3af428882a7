// DoCopyMultiFile over a source folder whose files have fuzzed names, under
// a UTF-8 locale, where no byte opens a double-byte character and so both
// slashes separate wherever they stand, a GBK trail byte's place included.
// The input is a flags byte, then names apart by NUL bytes; in a name the
// byte \x01 stands for "..\", \x02 for the GBK character "\x81\x5c" and
// \x03 for a lone backslash, so that the names an attacker would make are
// near. Nothing outside the destination may change (the source folder
// included), every file in the destination is a whole copy of the source
// file of its name, an answer of 1 means every visible file was copied,
// and a name that is not one path component answers 0 with
// ERROR_INVALID_NAME.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "tarnwick.h"

namespace {

constexpr std::size_t kMostNames = 8;
constexpr std::size_t kLongestName = 200;

// The name a fuzzed text stands for.
std::string NameOf(std::string_view text) {
  std::string name;
  for (const char c : text) {
    if (c == '\x01')
      name += "..\\";
    else if (c == '\x02')
      name += "\x81\x5c";
    else if (c == '\x03')
      name += "\\";
    else
      name += c;
  }
  return name;
}

// Whether Linux can hold the name as one file name.
bool Holdable(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.size() <= kLongestName;
}

// Makes box/src/NAME byte for byte; false when it is there already.
bool MakeSource(const std::string& name, const std::string& content) {
  const std::string path = "box/src/" + name;
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (file < 0) return false;
  const bool whole = ::write(file, content.data(), content.size()) ==
                     static_cast<ssize_t>(content.size());
  ::close(file);
  if (!whole) tw_fuzz::Fail("cannot write a source", name);
  return true;
}

void WriteOutside(const std::string& path, const std::string& content) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0 || ::write(file, content.data(), content.size()) !=
                      static_cast<ssize_t>(content.size()))
    tw_fuzz::Fail("cannot lay out the scratch folder", path);
  ::close(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LC_ALL", "C.UTF-8", 1);
  tw_fuzz::EnterScratchFolder();
  // Where a name joined as a path would land: beside the two folders, one
  // level up, inside a sibling, and the folder a GBK trail byte would split
  // off.
  std::filesystem::create_directories("box/src/sub");
  std::filesystem::create_directories("box/other");
  std::filesystem::create_directories("box/src/\x81");
  WriteOutside("victim.txt", "outside, top");
  WriteOutside("box/victim.txt", "outside, beside");
  WriteOutside("box/other/victim.txt", "outside, sibling");
  WriteOutside("box/src/sub/victim.txt", "below the source");
  WriteOutside("box/src/\x81/victim.txt", "below the source");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0 || size > 1024) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t flags = data[0];

  // The sources, by name, with their contents.
  std::map<std::string, std::string> sources;
  for (std::size_t start = 1; start <= size && sources.size() < kMostNames;) {
    const std::size_t end = std::min(input.find('\0', start), size);
    const std::string name = NameOf(input.substr(start, end - start));
    start = end + 1;
    if (!Holdable(name)) continue;
    const std::string content = "source " + std::to_string(sources.size());
    if (MakeSource(name, content)) sources[name] = content;
  }
  if ((flags & 1) != 0) std::filesystem::create_directories("box/dst");
  const std::map<std::string, std::string> before =
      tw_fuzz::Snapshot(".", "./box/dst");

  const std::string tail = (flags & 2) != 0 ? "\\" : "";
  int answer;
  {
    tw_fuzz::ConfinedPlatform platform;
    answer = DoCopyMultiFile(("box\\dst" + tail).c_str(),
                             ("box\\src" + tail).c_str());
  }

  if (tw_fuzz::Snapshot(".", "./box/dst") != before)
    tw_fuzz::Fail("something outside the destination changed", input);
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator("box/dst", error)) {
    const std::string name = entry.path().filename().string();
    const auto source = sources.find(name);
    std::string content;
    if (entry.path().parent_path() != "box/dst" || !entry.is_regular_file() ||
        source == sources.end() ||
        !tw_fuzz::ReadEntry(entry.path().string(), &content) ||
        content != source->second)
      tw_fuzz::Fail("the destination holds what no source is", input);
  }

  // Visible sources, and whether one of them is no single component: under
  // these rules every backslash separates.
  bool refused_name = false;
  for (const auto& [name, content] : sources) {
    if (name[0] == '.') continue;  // hidden natively
    if (name.find('\\') != std::string::npos) {
      refused_name = true;
    } else if (answer == 1) {
      std::string copied;
      if (!tw_fuzz::ReadEntry("box/dst/" + name, &copied) || copied != content)
        tw_fuzz::Fail("an answer of 1 left a visible file uncopied", input);
    }
  }
  if (refused_name && answer != 0)
    tw_fuzz::Fail("a name holding a separator was not refused", input);
  if (answer == 0) {
    const TarnwickFailure* failure = TarnwickLastFailure();
    if (failure == nullptr || failure->win32_error != 123)
      tw_fuzz::Fail("a failure that is not a refused name", input);
  }

  for (const auto& [name, content] : sources)
    std::filesystem::remove("box/src/" + name, error);
  std::filesystem::remove_all("box/dst", error);
  return 0;
}
