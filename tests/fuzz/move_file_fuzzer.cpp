// DoMoveFile with a fuzzed destination below "dst" and a fuzzed source,
// under GBK rules, where the trail byte of a character may be a backslash.
// The input is the destination's text after "dst\", a NUL byte, then the
// source's text; a source that starts with \x02 names a file of "src" (the
// byte after it on), so that the copies that can succeed are near. Nothing
// outside "dst" may change; in "dst" an answer of 1 leaves the destination
// holding the source's content and nothing else changed, and an answer of
// 0 leaves everything as it was (a replaced file kept, no temporary left)
// with the failure recorded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "fuzz/fuzz_scratch.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_text.h"
#include "tarnwick.h"

namespace {

// The files laid out before every input, by POSIX path, with contents.
const std::map<std::string, std::string>& Layout() {
  static const std::map<std::string, std::string> files = {
      {"src/a", "alpha"},
      {"src/b.txt", "bravo"},
      {"src/\xb5\xc4.txt", "gbk name"},
      {"src/with space", "space"},
      {"src/\x81\x5c", "a name whose trail byte is a backslash"},
      {"src/sub/x", "below"},
      {"dst/old", "there before"},
      {"dst/sub/y", "there before, below"},
      {"victim.txt", "outside"},
  };
  return files;
}

// Writes the files of the layout whose paths start with `under`.
void LayOut(std::string_view under) {
  for (const auto& [path, content] : Layout()) {
    if (path.compare(0, under.size(), under) != 0) continue;
    std::error_code error;  // a file of the scratch folder itself
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path(), error);
    std::ofstream(path, std::ios::binary) << content;
  }
}

// The path a walk from "dst" spells for a POSIX path below it.
std::string WalkSpelling(const std::string& posix_path) {
  return std::filesystem::path(posix_path).lexically_normal().string();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The backend reads its rules from the environment once, at its first
  // call; the locale need not be installed for its name to tell.
  setenv("LC_ALL", "zh_CN.GBK", 1);
  tw_fuzz::EnterScratchFolder();
  LayOut("");
  std::filesystem::create_symlink("a", "src/link");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > 512) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t apart = std::min(input.find('\0'), size);
  const std::string destination = "dst\\" + std::string(input.substr(0, apart));
  std::string source(apart < size ? input.substr(apart + 1) : "");
  source = source.substr(0, source.find('\0'));  // as a host passes it
  if (!source.empty() && source[0] == '\x02')
    source = "src\\" + source.substr(1);
  if (tw_fuzz::CouldLeave(destination) || tw_fuzz::CouldLeave(source))
    return -1;

  const tw::posix::ByteRules& rules = tw::posix::ProcessRules();
  const std::string target = tw::posix::ToPosixPath(destination, rules);
  std::string content;
  const bool source_read =
      tw_fuzz::ReadPosixEntry(tw::posix::ToPosixPath(source, rules), &content);
  const std::map<std::string, std::string> outside =
      tw_fuzz::Snapshot(".", "./dst");
  std::map<std::string, std::string> expected = tw_fuzz::Snapshot("dst");

  int answer;
  {
    tw_fuzz::ConfinedPlatform platform;
    answer = DoMoveFile(destination.c_str(), source.c_str(), 0);
  }

  if (tw_fuzz::Snapshot(".", "./dst") != outside)
    tw_fuzz::Fail("something outside the destination changed", input);
  if (answer == 1 && source != destination) {
    if (!source_read) tw_fuzz::Fail("a copy of nothing answered 1", input);
    expected[WalkSpelling(target)] = content;
  }
  if (answer == 0) {
    const TarnwickFailure* failure = TarnwickLastFailure();
    if (failure == nullptr || failure->win32_error == 0)
      tw_fuzz::Fail("an answer of 0 without its failure", input);
  }
  if (tw_fuzz::Snapshot("dst") != expected)
    tw_fuzz::Fail(answer == 1 ? "the copy is not the source's alone"
                              : "a failed copy changed the destination",
                  input);

  std::error_code error;
  std::filesystem::remove_all("dst", error);
  LayOut("dst/");
  return 0;
}
