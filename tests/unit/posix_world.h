// What the tests of the POSIX backend share: a scratch folder holding every
// kind of entry a call may meet, a record of an entry to tell a refused call
// from one that acted, and a way to run a call that might never return.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/scratch.h"

namespace tw::posix_test {

mode_t PermissionsOf(const std::string& path);

// Everything a call could have changed about one entry, to tell a refused
// call from one that did something.
struct Snapshot {
  bool exists = false;
  mode_t mode = 0;
  std::string body;  // a file's content, a folder's names, a link's target

  bool operator==(const Snapshot& other) const {
    return exists == other.exists && mode == other.mode && body == other.body;
  }
};

std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot);

Snapshot Take(const std::string& path);

// The platform's spelling of a path below root: backslashes, as the core
// writes them.
std::string Windows(const std::string& root, std::string_view relative);

// The same path as the host spells it.
std::string Host(const std::string& root, std::string_view relative);

// Text with every byte outside printable ASCII as \xNN, so that failures
// show a case's texts rather than dump its bytes.
std::string Quoted(std::string_view text);

// How long a test waits for a call or a child that might never end.
using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience(10);

// What is left of kPatience until deadline, for poll; 0 once it has passed.
int MillisecondsLeft(Clock::time_point deadline);

// What call answers when run in a child process, or nullopt when it has not
// answered within kPatience; a wrong call may block for ever, and the test
// must fail rather than hang.
std::optional<int> AnswerWithin(const std::function<int()>& call);

// A scratch folder of every kind of entry: files plain, read-only, hidden by
// name and by mark; folders empty, not empty and read-only; links to a file,
// a folder and a read-only file, and a dangling one; a hard link and a pipe.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string W(std::string_view relative) const {
    return Windows(root_, relative);
  }
  std::string H(std::string_view relative) const {
    return Host(root_, relative);
  }

  FileSystem& platform_ = NativeFileSystem();
  tw_test::ScratchFolder scratch_;
  std::string root_;
  bool marks_supported_ = false;
};

}  // namespace tw::posix_test
