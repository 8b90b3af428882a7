// DoMoveMultiFile with a fuzzed host's string array into a folder inside
// the scratch folder, under single-byte rules where both slashes separate.
// The input is a count mode byte, then texts apart by NUL bytes: the first
// names the destination below "dst", each other an element; an element
// that starts with \x01 is a null text, one that starts with \x02 names a
// file of "src". The sources must stay as they were, every copy must be a
// whole source, and an answer of 1 means every element's target is there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/path_text.h"
#include "fuzz/fuzz_scratch.h"
#include "tarnwick.h"

namespace {

constexpr std::size_t kMostElements = 16;

// The sources, by path relative to the scratch folder, with their contents.
std::map<std::string, std::string>& Sources() {
  static std::map<std::string, std::string> sources = {
      {"src\\a", "alpha"},
      {"src\\b.txt", "bravo"},
      {"src\\\xb5\xc4.txt", "gbk name"},
      {"src\\with space", "space"},
      {"src\\" + std::string(200, 'l'), "long name"},
      {"src\\sub\\x", "below"},
  };
  return sources;
}

// The sources are as they were, and nothing was added among them.
void CheckSourcesUnchanged(std::string_view input) {
  for (const auto& [path, content] : Sources()) {
    std::string now;
    if (!tw_fuzz::ReadEntry(path, &now) || now != content)
      tw_fuzz::Fail("a source changed", input);
  }
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("src"))
    entries += entry.is_directory() ? 0 : 1;
  if (entries != Sources().size())
    tw_fuzz::Fail("an entry appeared among the sources", input);
}

// Every file below the destination folder is a whole copy of a source.
void CheckCopiesWhole(const std::string& folder, std::string_view input,
                      const std::set<std::string>& contents) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    std::string content;
    if (!tw_fuzz::ReadEntry(entry.path().string(), &content) ||
        contents.count(content) == 0)
      tw_fuzz::Fail("a copy is not a whole source", input);
  }
}

intptr_t CountOf(std::uint8_t mode, std::size_t elements) {
  switch (mode % 4) {
    case 0:
      return static_cast<intptr_t>(elements);
    case 1:
      return 0;
    case 2:
      return -1 - static_cast<intptr_t>(elements);
    default:
      return INTPTR_MIN;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LC_ALL", "C.UTF-8", 1);
  tw_fuzz::EnterScratchFolder();
  std::filesystem::create_directories("src/sub");
  for (const auto& [path, content] : Sources()) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    std::ofstream(native, std::ios::binary) << content;
  }
  CheckSourcesUnchanged("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0 || size > 4096) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  for (std::size_t start = 1; start <= size;) {
    const std::size_t end = std::min(input.find('\0', start), size);
    texts.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::string destination = texts[0].empty() ? "dst" : "dst\\" + texts[0];
  std::vector<std::string> elements;
  std::vector<bool> null_text;
  for (std::size_t i = 1; i < texts.size() && elements.size() < kMostElements;
       ++i) {
    const std::string& text = texts[i];
    const char mark = text.empty() ? '\0' : text[0];
    null_text.push_back(mark == '\x01');
    elements.push_back(mark == '\x02' ? "src\\" + text.substr(1) : text);
    if (tw_fuzz::CouldLeave(elements.back())) return -1;
  }
  if (tw_fuzz::CouldLeave(destination)) return -1;

  std::vector<TarnwickString> strings;
  for (std::size_t i = 0; i < elements.size(); ++i)
    strings.push_back(
        TarnwickString{null_text[i] ? nullptr : elements[i].c_str()});
  const intptr_t count = CountOf(data[0], strings.size());
  const TarnwickPathArray array{nullptr, strings.data(), count,
                                static_cast<intptr_t>(strings.size()), 0};
  {
    tw_fuzz::ConfinedPlatform platform;
    const int answer = DoMoveMultiFile(destination.c_str(), 0, &array, 0);
    if (count <= 0 && answer != 1)
      tw_fuzz::Fail("an array without elements did not answer 1", input);
    if (answer == 1) {
      const std::string_view folder =
          tw::TrimTrailingSeparators(destination, platform);
      for (std::size_t i = 0; i < elements.size() && count > 0; ++i) {
        const std::string target =
            tw::JoinPath(folder, tw::NameOf(elements[i], platform));
        std::string content;
        if (target != elements[i] && !tw_fuzz::ReadEntry(target, &content))
          tw_fuzz::Fail("an answer of 1 left a target missing", input);
      }
    }
  }
  CheckSourcesUnchanged(input);
  std::set<std::string> contents;
  for (const auto& [path, content] : Sources()) contents.insert(content);
  CheckCopiesWhole("dst", input, contents);
  tw_fuzz::EmptyScratchFolder({"src"});
  return 0;
}
