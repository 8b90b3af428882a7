// The one record of the calls the test seam's fakes saw, in the order they
// came, whichever role each went to: a test reads a box among the copies
// around it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tw_test {

// The calls of the roles, by the name the records give them. The calls on
// the entries of an open search are recorded, and hooked, as their
// path-taking twins: RemoveListedFile as kRemoveFile, StartSearchIn as
// kStartSearch, and so on, with the entry's path.
enum class Operation {
  kCopy,
  kMove,
  kRemoveFile,
  kRemoveFolder,
  kMakeDirectory,
  kUnlink,
  kRemoveEmptyDirectory,
  kMakeWritable,
  kQueryAttributes,
  kStartSearch,
  kNextEntry,  // not recorded; FailNth alone may name it
  kShowBox,
};

// "Copy", ..., as Calls() spells the operation.
const char* OperationName(Operation operation);

class CallRecord {
 public:
  // Records "Operation first-path[\nsecond-path]" and answers it.
  std::string Add(Operation operation, const char* path,
                  const char* second = nullptr);

  // Every call so far as "Operation first-path[\nsecond-path]".
  std::vector<std::string> Calls() const;
  // The first paths of the calls of one operation, in order.
  std::vector<std::string> CallsOf(Operation operation) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace tw_test
