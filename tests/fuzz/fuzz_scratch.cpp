/*
 * Gives the fuzzers a temporary working folder and the checks they make around each call.
 * EnterScratchFolder has to come first, because the relative paths used afterwards, and the
 * emptying of ".", depend on the working directory it sets. ConfinedPlatform applies CouldLeave to
 * the paths reported to its hook, and on destruction reads back what the log has gained. A check
 * that does not hold ends in Fail, which aborts the process.
 */
#include "fuzz/fuzz_scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "core/log_line.h"

namespace tw_fuzz {

// Backslashes and bytes outside printable ASCII come out as hex, so a backslash shows as \x5c. The
// abort skips the atexit handlers, which is why the scratch folder outlives a failure.
void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"", what);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02x", byte);
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}

namespace {

std::string& ScratchPath() {
  static std::string path;
  return path;
}

// At the end of a run (libFuzzer ends it with exit); a run stopped by a
// failure leaves the folder for a look.
void RemoveScratchFolder() {
  std::error_code error;
  std::filesystem::current_path("/", error);
  std::filesystem::remove_all(ScratchPath(), error);
}

}  // namespace

void EnterScratchFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string& path = ScratchPath();
  path = std::string(base != nullptr ? base : "/tmp") + "/tarnwick-fuzz-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so ScratchPath then holds the real name for the removal
  // at exit.
  if (mkdtemp(path.data()) == nullptr || chdir(path.c_str()) != 0)
    Fail("cannot make the scratch folder", path);
  // Registered after ScratchPath's static string was built, so the handler runs before that string
  // is destroyed.
  std::atexit(RemoveScratchFolder);
}

// Judges the text alone: "a/../b" is refused although it would stay inside, while "a..b" and an
// empty text pass.
bool CouldLeave(std::string_view text) {
  if (!text.empty() && (text.front() == '/' || text.front() == '\\'))
    return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of("/\\", start);
    // In the last component end is npos, and substr cuts the oversized count down to what is left.
    if (text.substr(start, end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

void EmptyScratchFolder(const std::vector<std::string>& keep) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
    const std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    std::filesystem::remove_all(entry.path(), error);
    if (error) Fail("cannot empty the scratch folder", name);
  }
}

// Keys start with `folder` as it was given, so `left_out` must be spelled alike: "./box/dst" for a
// snapshot of ".".
std::map<std::string, std::string> Snapshot(const std::string& folder,
                                            const std::string& left_out) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  auto it = std::filesystem::recursive_directory_iterator(folder, error);
  for (; it != std::filesystem::recursive_directory_iterator();
       it.increment(error)) {
    const std::string path = it->path().string();
    if (path == left_out) {
      it.disable_recursion_pending();
      continue;
    }
    std::string content;
    // Asked before is_directory, which follows links and would record a link to a folder as a
    // folder.
    if (it->is_symlink()) {
      content = "->" + std::filesystem::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      content = "/";
    } else if (!ReadPosixEntry(path, &content)) {
      content = "<unreadable>";
    }
    entries[path] = content;
  }
  return entries;
}

// Turns every backslash into a slash, so a file whose own name holds one must be read through
// ReadPosixEntry, as Snapshot does.
bool ReadEntry(std::string_view path, std::string* content) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return ReadPosixEntry(native, content);
}

bool ReadPosixEntry(const std::string& native, std::string* content) {
  struct stat status;
  if (stat(native.c_str(), &status) != 0) return false;
  content->clear();
  // A folder counts as found, with empty content.
  if (S_ISDIR(status.st_mode)) return true;
  std::ifstream in(native, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *content = bytes.str();
  return true;
}

}  // namespace tw_fuzz

// A fuzzer lays no hook that may miss: one that did is a fault of the
// fuzzer's own, told as any other.
void tw_test::ReportMissedHook(const std::string& what) {
  tw_fuzz::Fail("a hook of the test seam never fired", what);
}

namespace tw_fuzz {

ConfinedPlatform::ConfinedPlatform() {
  CheckPaths([](const char* operation, const char* path) {
    if (CouldLeave(path))
      Fail("a call left the scratch folder",
           std::string(operation) + " " + path);
  });
}

ConfinedPlatform::~ConfinedPlatform() {
  const char* log = std::getenv("TARNWICK_LOG");
  if (log == nullptr || *log == '\0') return;
  // What the run's calls had written before this seam's.
  static std::streamoff checked = 0;
  std::ifstream in(log, std::ios::binary);
  in.seekg(checked);
  std::string added((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  // The offset outlives each seam, so the next one reads only what was appended since.
  checked += static_cast<std::streamoff>(added.size());
  if (!added.empty() && added.back() != '\n')
    Fail("a log line was left unended", added);
  for (const char c : added) {
    const auto byte = static_cast<unsigned char>(c);
    if (c != '\n' && (byte < 0x20 || byte >= 0x7F))
      Fail("a log line holds a byte that is not printable", added);
  }
  // Each line reads back as a call's answer or a notice, whatever the paths.
  for (std::size_t start = 0; start < added.size();) {
    // Finds a newline each time, because the text was seen above to end in one; without that, npos
    // + 1 would wrap to 0 and start the loop over.
    const std::size_t end = added.find('\n', start);
    const std::string line = added.substr(start, end - start);
    tw::StampedLine stamped;
    tw::CallLine call;
    tw::NoticeLine notice;
    if (!tw::ParseStamped(line, &stamped) ||
        !(tw::ParseCallLine(stamped.text, &call) ||
          tw::ParseNoticeLine(stamped.text, &notice)))
      Fail("a log line does not read back", line);
    start = end + 1;
  }
}

}  // namespace tw_fuzz
