// The test seam's file system: one that stands in front of another one,
// records every call with its arguments and fails chosen calls with chosen
// error numbers. While it lives it is the library's active file system.
//
// Every injection and every action must fire: one that never met its call
// (a wrong path, a call the library no longer makes) is reported through
// ReportMissedHook when the file system goes, so a test cannot pass because
// its fault missed.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/call_record.h"

namespace tw_test {

// Told of every injection or action that a FaultFileSystem leaves without
// having fired. Each program that links the seam defines it: the test
// programs fail the running test, the fuzzers stop.
void ReportMissedHook(const std::string& what);

// What an injected call answers: an error number of the family its call
// answers in (a Win32 one for CopyFileA, a runtime one for MakeDirectory),
// or, made with no number, a success that never reaches the disk. A number
// of the other family is the test's mistake: the call that meets it fails
// the test rather than answering a number no such call can give.
class InjectedError {
 public:
  InjectedError() = default;
  // Implicit, so that a test names the constant alone.
  InjectedError(tw::Win32Error error)  // NOLINT(google-explicit-constructor)
      : family_(Family::kWin32), win32_(error) {}
  InjectedError(tw::RuntimeError error)  // NOLINT(google-explicit-constructor)
      : family_(Family::kRuntime), runtime_(error) {}

  // Whether this is `error` of its family; a number of the other family
  // never is.
  bool Is(tw::Win32Error error) const {
    return family_ == Family::kWin32 && win32_ == error;
  }
  bool Is(tw::RuntimeError error) const {
    return family_ == Family::kRuntime && runtime_ == error;
  }

  // The number as a call of the Win32 family answers it.
  tw::Win32Error Win32() const;
  // The number as a call of the runtime family answers it.
  tw::RuntimeError Runtime() const;

 private:
  enum class Family { kEither, kWin32, kRuntime };
  Family family_ = Family::kEither;
  tw::Win32Error win32_ = tw::win32_error::kNone;
  tw::RuntimeError runtime_ = tw::runtime_error::kNone;
};

class FaultFileSystem : public tw::FileSystem {
 public:
  // Records its calls in `record`, in front of `inner`.
  explicit FaultFileSystem(CallRecord& record,
                           tw::FileSystem& inner = tw::NativeFileSystem());
  ~FaultFileSystem() override;
  FaultFileSystem(const FaultFileSystem&) = delete;
  FaultFileSystem& operator=(const FaultFileSystem&) = delete;

  // After `skip` matching calls have gone through, the next call of
  // `operation` whose first path is `path` (any path when empty) answers
  // `answer` (an error number, or 0 for a success that never reaches the
  // disk) without reaching the inner file system; with `always`, every such
  // call from then on does. Reported as missed unless it answered at least
  // once.
  void Inject(Operation operation, const std::string& path,
              InjectedError answer, bool always = false, int skip = 0);
  // Every call of `operation` answers success without reaching the disk: a
  // stand-in for the disk that a test sets up for all its cases, not a
  // fault, so it is not reported when a case makes no such call.
  void Pretend(Operation operation);
  // Runs `action` once, just before the next call of `operation` on `path`
  // goes on: a test's way to change the disk at a chosen moment. Reported as
  // missed unless it ran.
  void Before(Operation operation, const std::string& path,
              std::function<void()> action);

  // The status query of `path` raises instead of answering, every time.
  void RaiseStatusQuery(const std::string& path);

  // Every search whose pattern is `pattern` lists one more entry, after the
  // ones the disk holds (alone when the disk holds none): a name no file
  // system here can hold, say. The calls on such an entry answer
  // ERROR_FILE_NOT_FOUND without reaching the disk. Reported as missed
  // unless a search listed it.
  void ListAlso(const std::string& pattern, const std::string& name,
                std::uint32_t attributes = 0);

  // Counting from now, the `nth` call (from 1) of any of `operations`
  // answers `answer` as Inject would, and every other call goes through: one
  // step of a sweep that fails each call in turn. kNextEntry may be named
  // too; its failure ends the search early. A sweep's run that fails nothing
  // is how the sweep ends, so it is never reported as missed.
  void FailNth(std::vector<Operation> operations, int nth,
               InjectedError answer);
  // The call that FailNth failed as Calls() records it ("NextEntry" for a
  // search ended early); empty while none has, so a sweep is over once a
  // run ends with it empty.
  std::string FailedCall() const;

  // Runs `check` on every path of every call before the call goes on, so
  // that a test can stop the library at the first path it must not touch.
  void CheckPaths(
      std::function<void(const char* operation, const char* path)> check);

  // Searches started and not yet closed.
  int OpenSearches() const;

  bool IsLeadByte(unsigned char byte) const override;
  bool IsSeparator(char byte) const override;
  tw::Win32Result Copy(const char* existing, const char* target,
                       bool fail_if_exists) override;
  tw::Win32Result Move(const char* existing, const char* target) override;
  tw::Win32Result RemoveFile(const char* path) override;
  tw::Win32Result RemoveFolder(const char* path) override;
  tw::RuntimeResult MakeDirectory(const char* path) override;
  tw::RuntimeResult Unlink(const char* path) override;
  tw::RuntimeResult RemoveEmptyDirectory(const char* path) override;
  tw::RuntimeResult MakeWritable(const char* path) override;
  tw::StatusQuery QueryAttributes(const char* path,
                                  std::uint32_t* attributes) override;
  tw::SearchStart StartSearch(const char* pattern, tw::FoundEntry* entry,
                              tw::LinkPolicy links,
                              tw::SearchDetail detail) override;
  bool NextEntry(tw::SearchHandle* search, tw::FoundEntry* entry) override;
  void EndSearch(tw::SearchHandle* search) override;
  tw::Win32Result RemoveListedFile(const tw::ListedEntry& entry) override;
  tw::Win32Result RemoveListedFolder(const tw::ListedEntry& entry) override;
  tw::RuntimeResult UnlinkListed(const tw::ListedEntry& entry) override;
  tw::RuntimeResult MakeListedWritable(const tw::ListedEntry& entry) override;
  tw::SearchStart StartSearchIn(const tw::ListedEntry& folder,
                                const char* pattern,
                                tw::FoundEntry* entry) override;
  tw::Win32Result CopyReporting(const char* existing, const char* target,
                                bool fail_if_exists,
                                tw::CopyProgress& progress) override;
  tw::Win32Result Win32Refusal(tw::Win32Error error) override;
  tw::RuntimeResult RuntimeRefusal(tw::RuntimeError error) override;
  std::string SystemPath(const char* path) override;
  bool EmptyFolderTextNamesAFolder() const override;

 private:
  struct Fault {
    Operation operation;
    std::string path;
    InjectedError answer;
    bool always;
    int skip;
    int fired;
    bool may_miss;
  };
  struct Action {
    Operation operation;
    std::string path;
    std::function<void()> run;
  };
  struct ExtraEntry {
    std::string pattern;
    std::string name;
    std::uint32_t attributes;
    bool listed;
  };
  class Search;

  // Records the call and answers the injected error for it, if any.
  bool Intercept(Operation operation, const char* path, const char* second,
                 InjectedError* error);
  // An injected number as the call's family answers it: with the native
  // error that fits it (ENOSPC for ERROR_DISK_FULL, say), as the inner
  // file system tells a refusal of its own, since no system call was made.
  template <typename Answer>
  Answer Injected(InjectedError error);
  // Counts a call of `operation` for FailNth and answers whether it is the
  // one to fail; the caller holds the lock.
  bool SweepFails(Operation operation, const std::string& call,
                  InjectedError* error);
  // The search around the inner one, with the extra entries for `pattern`;
  // no search, with the inner one's cause, when neither lists anything.
  tw::SearchStart Wrap(const tw::SearchStart& inner, const std::string& pattern,
                       tw::FoundEntry* entry);
  // The entry as the inner file system listed it; false for an extra entry.
  static bool Unwrap(const tw::ListedEntry& entry, tw::ListedEntry* inner);
  // A call on a listed entry, recorded as `operation` on its path: the
  // injected error, `gone` for an extra entry (which the inner file system
  // never listed), else what `call` answers for the inner entry.
  template <typename Answer, typename Call>
  Answer OnListed(Operation operation, const tw::ListedEntry& entry,
                  InjectedError gone, const Call& call) {
    InjectedError error;
    if (Intercept(operation, entry.path, nullptr, &error))
      return Injected<Answer>(error);
    tw::ListedEntry inner;
    if (!Unwrap(entry, &inner)) return Injected<Answer>(gone);
    return call(inner);
  }

  CallRecord& record_;
  tw::FileSystem& inner_;
  std::vector<Action> actions_;
  tw::FileSystem* previous_;
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
  std::vector<ExtraEntry> extra_entries_;
  int open_searches_ = 0;
  std::vector<Operation> sweep_operations_;
  int sweep_nth_ = 0;
  InjectedError sweep_answer_;
  int sweep_calls_ = 0;
  std::string sweep_failed_;
  std::function<void(const char*, const char*)> path_check_;
};

}  // namespace tw_test
