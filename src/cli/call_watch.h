// What the tool learns from the library while it makes one call and right
// after it: the files copied, how far a batch has come, and why it failed.
// Natively the library says all of it through its extended API; the DLL has
// only its six exports, so on Windows the same is pieced together from the
// last error, the library's log and the tool's own listing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick_cli {

enum class Operation { kCheck, kMkdir, kCopy, kCopyFiles, kCopyFolder };

// The call as the tool asks it, operands in the library's spelling.
struct Request {
  Operation operation;
  std::vector<std::string> sources;  // check and mkdir: the one path
  std::string destination;
};

struct Progress {
  std::uint64_t files_done = 0;
  std::int64_t files_total = -1;  // -1 when not known
  std::uint64_t bytes_done = 0;   // over the whole call
  // The file being copied: its source, and its bytes so far and in all
  // (0 when not known, or between files).
  std::string file;
  std::uint64_t file_bytes_done = 0;
  std::uint64_t file_bytes_total = 0;
};

class CallListener {
 public:
  virtual ~CallListener() = default;
  virtual void FileCopied(const std::string& source,
                          const std::string& target) = 0;
  virtual void Advanced(const Progress& progress) = 0;
};

class CallWatch {
 public:
  virtual ~CallWatch() = default;
  // Makes the call, with the listener told as it goes (when not null).
  virtual std::int32_t Run(const std::function<std::int32_t()>& call) = 0;
  // After Run answered 0: what failed and why, as a shell user reads it
  // ("cannot copy 'a' to 'b': No space left on device").
  virtual std::string Explain() const = 0;
};

// Said after a failure whose source is a folder, as cp says "-r not
// specified".
inline constexpr char kFolderHint[] = "; copy-folder copies a folder's files";

// Whether the listener is told as the call goes (natively), or only once it
// has returned (the DLL, whose six exports tell nothing on the way).
bool WatchTellsAsItGoes();

std::unique_ptr<CallWatch> WatchCall(const Request& request,
                                     CallListener* listener);

}  // namespace tarnwick_cli
