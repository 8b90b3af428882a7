// What the fuzzers of the file operations share: a scratch folder that is
// the current folder for the whole run, a test seam that stops the run at
// the first path that could leave it, and the emptying of it between
// inputs. Every text the fuzzers pass is relative, so that it lands there.
#pragma once

#include <map>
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
// The same for a path the system takes as it is.
bool ReadPosixEntry(const std::string& native, std::string* content);

// Every entry below folder but those below left_out, by its path as a walk
// from folder spells it, with its content: "/" for a folder, "->target"
// for a link (not followed), "<unreadable>" for a file that cannot be read.
std::map<std::string, std::string> Snapshot(const std::string& folder,
                                            const std::string& left_out = "");

// The test seam in front of the native backend: every box answers kNoBox,
// so none reaches a terminal, and every path of every call must stay in
// the scratch folder.
//
// When TARNWICK_LOG names a file, the lines the calls add to it are checked
// as the seam ends: whole lines of printable bytes, whatever the paths held.
class ConfinedPlatform : public tw_test::FaultPlatform {
 public:
  ConfinedPlatform();
  ~ConfinedPlatform() override;
  ConfinedPlatform(const ConfinedPlatform&) = delete;
  ConfinedPlatform& operator=(const ConfinedPlatform&) = delete;
};

}  // namespace tw_fuzz
