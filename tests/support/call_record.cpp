/*
 * Keeps a mutex-guarded list of call texts, so that calls made on several threads end up in one
 * order, and picks the first paths of one operation back out of those texts.
 */
#include "support/call_record.h"

namespace tw_test {

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kCopy:
      return "Copy";
    case Operation::kMove:
      return "Move";
    case Operation::kRemoveFile:
      return "RemoveFile";
    case Operation::kRemoveFolder:
      return "RemoveFolder";
    case Operation::kMakeDirectory:
      return "MakeDirectory";
    case Operation::kUnlink:
      return "Unlink";
    case Operation::kRemoveEmptyDirectory:
      return "RemoveEmptyDirectory";
    case Operation::kMakeWritable:
      return "MakeWritable";
    case Operation::kQueryAttributes:
      return "QueryAttributes";
    case Operation::kStartSearch:
      return "StartSearch";
    case Operation::kNextEntry:
      return "NextEntry";
    case Operation::kShowBox:
      return "ShowBox";
  }
  // Reached only by a value that is none of the enumerators, since each of them returns above.
  return "?";
}

std::string CallRecord::Add(Operation operation, const char* path,
                            const char* second) {
  // A newline keeps the second path apart even when a path holds spaces.
  std::string call = std::string(OperationName(operation)) + " " + path +
                     (second != nullptr ? std::string("\n") + second : "");
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
  return call;
}

// Answers a copy made under the lock, so a caller can walk it while other threads add. CallsOf
// relies on this and must not hold the lock itself: the mutex is not recursive.
std::vector<std::string> CallRecord::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> CallRecord::CallsOf(Operation operation) const {
  std::vector<std::string> paths;
  const std::string prefix = std::string(OperationName(operation)) + " ";
  for (const std::string& call : Calls()) {
    if (call.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = call.substr(prefix.size());
    // "Copy a b\nc" gives "a b"; without a newline find answers npos and the whole rest is kept.
    paths.push_back(rest.substr(0, rest.find('\n')));
  }
  return paths;
}

}  // namespace tw_test
