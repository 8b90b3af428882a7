/*
 * Stands as the active file system in front of an inner one, so that a test can make calls fail,
 * run something just before a call, or slip extra entries into a listing. The calls that copy,
 * move, remove, create, query or search by path ask Intercept first, which records the call and
 * decides whether it is refused; if not, the inner file system does the work. Searches are handed
 * out wrapped, so an entry that comes back later must be unwrapped before the inner file system
 * sees it. One mutex guards the hooks and counters, and it is released before a test's own code or
 * an inner call runs.
 */
#include "support/fault_file_system.h"

#include <algorithm>
#include <memory>

namespace tw_test {
namespace {
// The id an extra entry is listed with: the walk reads ahead, so by the time
// it acts on an entry the search may stand on the next one, and only the
// entry itself can say that it is an extra one.
constexpr std::uint64_t kExtraEntryId = ~std::uint64_t{0};
}  // namespace

// The inner file system's search, followed by the extra entries for its
// pattern.
class FaultFileSystem::Search final : public tw::SearchHandle {
 public:
  tw::SearchHandle* inner = nullptr;         // null once it has nothing more
  tw::SearchHandle* inner_handle = nullptr;  // to close, and for listed calls
  std::vector<ExtraEntry> extras;
  std::size_t next_extra = 0;

  // Fills the entry with the next extra one, or answers false when they are used up. The name
  // points into this search's own copy of the extras, so it stays valid until the search is ended.
  bool NextExtra(tw::FoundEntry* entry) {
    if (next_extra == extras.size()) return false;
    const ExtraEntry& extra = extras[next_extra++];
    entry->name = extra.name.data();
    entry->name_length = extra.name.size();
    entry->attributes = extra.attributes;
    entry->id = kExtraEntryId;
    return true;
  }
};

// Makes this the active file system and remembers the one it replaces. The destructor puts that
// one back, so nested instances must go in the reverse order of their making.
FaultFileSystem::FaultFileSystem(CallRecord& record, tw::FileSystem& inner)
    : record_(record),
      inner_(inner),
      previous_(tw::SetActiveFileSystem(this)) {}

FaultFileSystem::~FaultFileSystem() {
  tw::SetActiveFileSystem(previous_);
  // A hook that never took effect would let a test pass without testing anything, so each is
  // reported. A one-shot fault is erased when it fires, so one still here was never reached; a
  // lasting one stays and is judged by its count.
  for (const Fault& fault : faults_)
    if (fault.fired == 0 && !fault.may_miss)
      ReportMissedHook(std::string("injection into ") +
                       OperationName(fault.operation) + " " +
                       (fault.path.empty() ? "(any path)" : fault.path) +
                       " never fired");
  // An action is erased as it is taken, so whatever is left never ran.
  for (const Action& action : actions_)
    ReportMissedHook(std::string("action before ") +
                     OperationName(action.operation) + " " + action.path +
                     " never ran");
  for (const ExtraEntry& extra : extra_entries_)
    if (!extra.listed)
      ReportMissedHook("extra entry " + extra.name + " of " + extra.pattern +
                       " was never listed");
}

// Gives the number for a Win32 call. An error made for the runtime family alone is reported, since
// its number would mean something else here; Runtime does the same the other way round.
tw::Win32Error InjectedError::Win32() const {
  if (family_ == Family::kRuntime)
    ReportMissedHook("a runtime error number was injected into a Win32 call");
  return win32_;
}

tw::RuntimeError InjectedError::Runtime() const {
  if (family_ == Family::kWin32)
    ReportMissedHook("a Win32 error number was injected into a runtime call");
  return runtime_;
}

// An empty path matches any path. A skip of 2 lets the first two matching calls by and fires on
// the third; without always the fault is then gone.
void FaultFileSystem::Inject(Operation operation, const std::string& path,
                             InjectedError answer, bool always, int skip) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{operation, path, answer, always, skip, 0, false});
}

// A lasting fault on every path of the operation, marked so that the destructor does not complain
// when no such call comes.
void FaultFileSystem::Pretend(Operation operation) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{operation, "", InjectedError(), true, 0, 0, true});
}

void FaultFileSystem::Before(Operation operation, const std::string& path,
                             std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.push_back(Action{operation, path, std::move(action)});
}

// The pattern must equal the text the search is started with, character for character; no wildcard
// is applied here.
void FaultFileSystem::ListAlso(const std::string& pattern,
                               const std::string& name,
                               std::uint32_t attributes) {
  std::lock_guard<std::mutex> lock(mutex_);
  extra_entries_.push_back(ExtraEntry{pattern, name, attributes, false});
}

// Starts a new sweep: the count covers all the listed operations together, from 1, and the earlier
// failed call is forgotten. An empty list of operations matches no call and so ends the sweep.
void FaultFileSystem::FailNth(std::vector<Operation> operations, int nth,
                              InjectedError answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  sweep_operations_ = std::move(operations);
  sweep_nth_ = nth;
  sweep_answer_ = answer;
  sweep_calls_ = 0;
  sweep_failed_.clear();
}

// Empty until the sweep has made a call fail, which tells a test that raises nth step by step when
// it has gone past the last call.
std::string FaultFileSystem::FailedCall() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sweep_failed_;
}

void FaultFileSystem::CheckPaths(
    std::function<void(const char* operation, const char* path)> check) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_check_ = std::move(check);
}

// Expects the caller to hold the mutex, as it changes the sweep's count.
bool FaultFileSystem::SweepFails(Operation operation, const std::string& call,
                                 InjectedError* error) {
  if (std::find(sweep_operations_.begin(), sweep_operations_.end(),
                operation) == sweep_operations_.end())
    return false;
  // Counting goes on after the failure, so only one call fails: with nth 3, calls 1 and 2 pass, 3
  // fails, and 4 onwards pass again.
  if (++sweep_calls_ != sweep_nth_) return false;
  sweep_failed_ = call;
  *error = sweep_answer_;
  return true;
}

// The error is left at its default because QueryAttributes answers every injection with kRaised
// and never reads it. Inject takes the mutex, so this must not be called with it held.
void FaultFileSystem::RaiseStatusQuery(const std::string& path) {
  Inject(Operation::kQueryAttributes, path, InjectedError(), true);
}

int FaultFileSystem::OpenSearches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_searches_;
}

// Runs the hooks of one call and answers true, with the error set, when it is to be refused. The
// order is the path check, the action, the record, the sweep, then the faults. Hooks match on the
// first path alone, so a copy is found by its source and not by its target.
bool FaultFileSystem::Intercept(Operation operation, const char* path,
                                const char* second, InjectedError* error) {
  const char* const name = OperationName(operation);
  std::function<void()> action;
  std::function<void(const char*, const char*)> check;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    check = path_check_;
    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
      if (it->operation == operation && it->path == path) {
        // Taken out of the list before it runs, so it runs once, even if it makes the same call
        // again. Of several that match, the one registered first is taken, and one call takes only
        // one.
        action = std::move(it->run);
        actions_.erase(it);
        break;
      }
    }
  }
  if (check) {  // outside the lock too: it may stop the program
    check(name, path);
    if (second != nullptr) check(name, second);
  }
  if (action) action();  // outside the lock: it may call the library
  std::lock_guard<std::mutex> lock(mutex_);
  // The call is recorded before the sweep is asked, so a refused call is in the record too. Calls
  // made by the action come before it. The record's own lock is taken inside this one.
  if (SweepFails(operation, record_.Add(operation, path, second), error))
    return true;
  // The newest injection that matches wins, so a test can lay a specific
  // fault over a general one.
  for (std::size_t i = faults_.size(); i-- > 0;) {
    Fault& fault = faults_[i];
    if (fault.operation != operation ||
        (!fault.path.empty() && fault.path != path))
      continue;
    if (fault.skip > 0) {  // let this call pass to older injections
      --fault.skip;
      continue;
    }
    *error = fault.answer;
    ++fault.fired;
    if (!fault.always) faults_.erase(faults_.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

// Lets the inner file system build the refusal from the number, so an injected failure has the
// form of that backend's own.
template <>
tw::Win32Result FaultFileSystem::Injected(InjectedError error) {
  return inner_.Win32Refusal(error.Win32());
}

template <>
tw::RuntimeResult FaultFileSystem::Injected(InjectedError error) {
  return inner_.RuntimeRefusal(error.Runtime());
}

bool FaultFileSystem::IsLeadByte(unsigned char byte) const {
  return inner_.IsLeadByte(byte);
}

bool FaultFileSystem::IsSeparator(char byte) const {
  return inner_.IsSeparator(byte);
}

tw::Win32Result FaultFileSystem::Copy(const char* existing, const char* target,
                                      bool fail_if_exists) {
  InjectedError error;
  if (Intercept(Operation::kCopy, existing, target, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.Copy(existing, target, fail_if_exists);
}

tw::Win32Result FaultFileSystem::Move(const char* existing,
                                      const char* target) {
  InjectedError error;
  if (Intercept(Operation::kMove, existing, target, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.Move(existing, target);
}

tw::Win32Result FaultFileSystem::RemoveFile(const char* path) {
  InjectedError error;
  if (Intercept(Operation::kRemoveFile, path, nullptr, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.RemoveFile(path);
}

tw::Win32Result FaultFileSystem::RemoveFolder(const char* path) {
  InjectedError error;
  if (Intercept(Operation::kRemoveFolder, path, nullptr, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.RemoveFolder(path);
}

tw::RuntimeResult FaultFileSystem::MakeDirectory(const char* path) {
  InjectedError error;
  if (Intercept(Operation::kMakeDirectory, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.MakeDirectory(path);
}

tw::RuntimeResult FaultFileSystem::Unlink(const char* path) {
  InjectedError error;
  if (Intercept(Operation::kUnlink, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.Unlink(path);
}

tw::RuntimeResult FaultFileSystem::RemoveEmptyDirectory(const char* path) {
  InjectedError error;
  if (Intercept(Operation::kRemoveEmptyDirectory, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.RemoveEmptyDirectory(path);
}

tw::RuntimeResult FaultFileSystem::MakeWritable(const char* path) {
  InjectedError error;
  if (Intercept(Operation::kMakeWritable, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.MakeWritable(path);
}

// The one call here whose injection is no error number: any fault on it means that the query
// raised.
tw::StatusQuery FaultFileSystem::QueryAttributes(const char* path,
                                                 std::uint32_t* attributes) {
  InjectedError error;
  if (Intercept(Operation::kQueryAttributes, path, nullptr, &error))
    return tw::StatusQuery::kRaised;
  return inner_.QueryAttributes(path, attributes);
}

// Puts a started search, or a failed one, into a Search together with the extras for its pattern.
// The entry already holds the inner search's first find; only when there is none is it filled from
// the extras.
tw::SearchStart FaultFileSystem::Wrap(const tw::SearchStart& inner,
                                      const std::string& pattern,
                                      tw::FoundEntry* entry) {
  auto search = std::make_unique<Search>();
  search->inner = inner.search;
  search->inner_handle = inner.search;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ExtraEntry& extra : extra_entries_) {
      if (extra.pattern != pattern) continue;
      extra.listed = true;
      // Copied, so that the search does not depend on the shared list, which ListAlso may move in
      // memory while the search is open.
      search->extras.push_back(extra);
    }
  }
  // With neither an inner search nor an extra, the inner failure goes back with its cause
  // untouched, and no search counts as open. With an extra, the failure is hidden and the search
  // succeeds.
  if (inner.search == nullptr && !search->NextExtra(entry)) return inner;
  std::lock_guard<std::mutex> lock(mutex_);
  ++open_searches_;
  return {search.release(), {}};
}

// Translates an entry for the inner file system by putting its own handle in place of the wrapper.
// Answers false for an entry it cannot know: an extra one, or one from a search that has only
// extras.
bool FaultFileSystem::Unwrap(const tw::ListedEntry& entry,
                             tw::ListedEntry* inner) {
  const auto& search = static_cast<const Search&>(*entry.search);
  if (entry.id == kExtraEntryId || search.inner_handle == nullptr) return false;
  *inner =
      tw::ListedEntry{search.inner_handle, entry.name, entry.path, entry.id};
  return true;
}

tw::SearchStart FaultFileSystem::StartSearch(const char* pattern,
                                             tw::FoundEntry* entry,
                                             tw::LinkPolicy links,
                                             tw::SearchDetail detail) {
  InjectedError error;
  // An injected search failure is told as the backend tells its own.
  if (Intercept(Operation::kStartSearch, pattern, nullptr, &error))
    return {nullptr, Injected<tw::Win32Result>(error).Cause()};
  return Wrap(inner_.StartSearch(pattern, entry, links, detail), pattern,
              entry);
}

// Gives the inner entries first and the extras after them.
bool FaultFileSystem::NextEntry(tw::SearchHandle* search,
                                tw::FoundEntry* entry) {
  {
    // Not recorded: the calls that tests compare leave the listing out.
    std::lock_guard<std::mutex> lock(mutex_);
    InjectedError unused;
    // The result is a plain bool, so a swept failure looks like the end of the listing and its
    // error number has nowhere to go.
    if (SweepFails(Operation::kNextEntry, "NextEntry", &unused)) return false;
  }
  auto& wrapped = static_cast<Search&>(*search);
  if (wrapped.inner != nullptr) {
    if (inner_.NextEntry(wrapped.inner, entry)) return true;
    // Stops further calls to the inner search, which has ended. The handle is kept in
    // inner_handle, because it must still be closed and entries listed earlier may still be acted
    // on.
    wrapped.inner = nullptr;
  }
  return wrapped.NextExtra(entry);
}

// Takes only handles that Wrap made, which is what the cast relies on, and frees them. A search
// made of extras alone has no inner handle to close.
void FaultFileSystem::EndSearch(tw::SearchHandle* search) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --open_searches_;
  }
  auto* wrapped = static_cast<Search*>(search);
  if (wrapped->inner_handle != nullptr) inner_.EndSearch(wrapped->inner_handle);
  delete wrapped;
}

// Goes under the operation of its path-taking twin, so a fault on kRemoveFile covers both ways of
// removing. The lambda gets an entry with the inner handle, as the inner file system does not know
// the wrapper.
tw::Win32Result FaultFileSystem::RemoveListedFile(
    const tw::ListedEntry& entry) {
  return OnListed<tw::Win32Result>(Operation::kRemoveFile, entry,
                                   tw::win32_error::kFileNotFound,
                                   [this](const tw::ListedEntry& inner) {
                                     return inner_.RemoveListedFile(inner);
                                   });
}

tw::Win32Result FaultFileSystem::RemoveListedFolder(
    const tw::ListedEntry& entry) {
  return OnListed<tw::Win32Result>(Operation::kRemoveFolder, entry,
                                   tw::win32_error::kFileNotFound,
                                   [this](const tw::ListedEntry& inner) {
                                     return inner_.RemoveListedFolder(inner);
                                   });
}

// The error handed over here is a runtime number, to fit the result; the two Win32 calls above
// hand over a Win32 one.
tw::RuntimeResult FaultFileSystem::UnlinkListed(const tw::ListedEntry& entry) {
  return OnListed<tw::RuntimeResult>(Operation::kUnlink, entry,
                                     tw::runtime_error::kNoEntry,
                                     [this](const tw::ListedEntry& inner) {
                                       return inner_.UnlinkListed(inner);
                                     });
}

tw::RuntimeResult FaultFileSystem::MakeListedWritable(
    const tw::ListedEntry& entry) {
  return OnListed<tw::RuntimeResult>(Operation::kMakeWritable, entry,
                                     tw::runtime_error::kNoEntry,
                                     [this](const tw::ListedEntry& inner) {
                                       return inner_.MakeListedWritable(inner);
                                     });
}

// Hooks match on the pattern, not on the folder entry. The call is recorded before the entry is
// unwrapped, so searching an extra folder shows in the record too.
tw::SearchStart FaultFileSystem::StartSearchIn(const tw::ListedEntry& folder,
                                               const char* pattern,
                                               tw::FoundEntry* entry) {
  InjectedError error;
  if (Intercept(Operation::kStartSearch, pattern, nullptr, &error))
    return {nullptr, Injected<tw::Win32Result>(error).Cause()};
  tw::ListedEntry inner;
  // An extra folder does not exist for the inner file system, so its search starts out as not
  // found. Wrap can still turn that into a listing when extras were given for this pattern, which
  // lets a test fill a made-up folder.
  const tw::SearchStart found =
      Unwrap(folder, &inner)
          ? inner_.StartSearchIn(inner, pattern, entry)
          : tw::SearchStart{nullptr, Injected<tw::Win32Result>(
                                         tw::win32_error::kFileNotFound)
                                         .Cause()};
  return Wrap(found, pattern, entry);
}

// Hooked as kCopy, like the plain copy, so one fault serves both. A refused copy returns before
// the progress object is used.
tw::Win32Result FaultFileSystem::CopyReporting(const char* existing,
                                               const char* target,
                                               bool fail_if_exists,
                                               tw::CopyProgress& progress) {
  InjectedError error;
  if (Intercept(Operation::kCopy, existing, target, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.CopyReporting(existing, target, fail_if_exists, progress);
}

tw::Win32Result FaultFileSystem::Win32Refusal(tw::Win32Error error) {
  return inner_.Win32Refusal(error);
}

tw::RuntimeResult FaultFileSystem::RuntimeRefusal(tw::RuntimeError error) {
  return inner_.RuntimeRefusal(error);
}

std::string FaultFileSystem::SystemPath(const char* path) {
  return inner_.SystemPath(path);
}

bool FaultFileSystem::EmptyFolderTextNamesAFolder() const {
  return inner_.EmptyFolderTextNamesAFolder();
}

}  // namespace tw_test
