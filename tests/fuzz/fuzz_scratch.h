// What the fuzzers of the file operations share: a scratch folder that is
// the current folder for the whole run, a test seam that stops the run at
// the first path that could leave it, and the emptying of it between
// inputs. Every text the fuzzers pass is relative, so that it lands there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/fault_platform.h"

namespace tw_fuzz {

// Stops the run, naming what went wrong and the text it went wrong on.
[[noreturn]] void Fail(const char* what, std::string_view text);

// Makes a fresh scratch folder under TMPDIR and makes it the current folder.
void EnterScratchFolder();

// True when the text could name something outside the current folder: it
// starts with a separator or has a ".." component. Both slashes count as
// separators whatever the rules, so nothing a GBK trail byte hides counts.
bool CouldLeave(std::string_view text);

// Removes everything in the scratch folder but the entries named in `keep`.
void EmptyScratchFolder(const std::vector<std::string>& keep = {});

// Whether the entry exists, and its content ("" for a folder); the path is
// taken as the library's native backend takes it under single-byte rules.
bool ReadEntry(std::string_view path, std::string* content);

// The test seam in front of the native backend: every box answers kNoBox,
// so none reaches a terminal, and every path of every call must stay in
// the scratch folder.
class ConfinedPlatform : public tw_test::FaultPlatform {
 public:
  ConfinedPlatform();
};

}  // namespace tw_fuzz
