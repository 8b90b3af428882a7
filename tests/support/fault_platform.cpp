/*
 * Puts a recording layer between the library and an inner platform. A path call made through it
 * first goes through Intercept, which runs the path check and any waiting action, records the call
 * and looks for a planned failure; only a call that nothing claims reaches the inner platform.
 * Searches are wrapped so that extra entries follow the inner ones, and calls on a listed entry
 * are unwrapped again before they are passed down. One mutex guards the plans and the records,
 * while checks and actions run with it released because they may call back in. Construction makes
 * the object the active platform, and destruction puts the former one back before reporting what
 * never fired.
 */
#include "support/fault_platform.h"

#include <algorithm>
#include <memory>

namespace tw_test {
namespace {
// The id an extra entry is listed with: the walk reads ahead, so by the time
// it acts on an entry the search may stand on the next one, and only the
// entry itself can say that it is an extra one.
constexpr std::uint64_t kExtraEntryId = ~std::uint64_t{0};
}  // namespace

// These names are the first word of each recorded call, and CallsOf finds calls by them, so
// renaming one changes the text that Calls() returns. The fallback stands after the switch rather
// than in a default label, which leaves a compiler free to warn about an enumerator with no case.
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
  return "?";
}

// The inner platform's search, followed by the extra entries for its
// pattern.
class FaultPlatform::Search final : public tw::SearchHandle {
 public:
  tw::SearchHandle* inner = nullptr;         // null once it has nothing more
  tw::SearchHandle* inner_handle = nullptr;  // to close, and for listed calls
  std::vector<ExtraEntry> extras;
  std::size_t next_extra = 0;

  // The entry's name points into this search's own copy of the extra, so it stays valid until
  // EndSearch deletes the search. That holds only while extras doesn't change after the first call
  // here, which is why Wrap fills it beforehand.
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

FaultPlatform::FaultPlatform() : FaultPlatform(tw::NativePlatform()) {}

// The object is active as soon as it is made, and previous_ keeps what was active before. Nested
// ones must therefore go in the reverse order of their making, or a destructor would put back a
// platform that is already gone.
FaultPlatform::FaultPlatform(tw::Platform& inner)
    : inner_(inner), previous_(tw::SetActivePlatform(this)) {}

FaultPlatform::~FaultPlatform() {
  // Done before the reports, so that a ReportMissedHook which uses the library no longer comes
  // through this object.
  tw::SetActivePlatform(previous_);
  // A one-time injection leaves the list when it fires, so one still here has not fired. One made
  // with `always` stays in the list and is judged by its count.
  for (const Fault& fault : faults_)
    if (fault.fired == 0 && !fault.may_miss)
      ReportMissedHook(std::string("injection into ") +
                       OperationName(fault.operation) + " " +
                       (fault.path.empty() ? "(any path)" : fault.path) +
                       " never fired");
  // Intercept erases an action before running it, so whatever is left has not run.
  for (const Action& action : actions_)
    ReportMissedHook(std::string("action before ") +
                     OperationName(action.operation) + " " + action.path +
                     " never ran");
  for (const ExtraEntry& extra : extra_entries_)
    if (!extra.listed)
      ReportMissedHook("extra entry " + extra.name + " of " + extra.pattern +
                       " was never listed");
}

void FaultPlatform::Inject(Operation operation, const std::string& path,
                           std::uint32_t answer, bool always, int skip) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The 0 is the count of firings and the false means that a miss is reported.
  faults_.push_back(Fault{operation, path, answer, always, skip, 0, false});
}

void FaultPlatform::Pretend(Operation operation) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty path matches every path. The entry shares the list with the injections, so an Inject
  // made later wins over it, while one made earlier is hidden behind it.
  faults_.push_back(Fault{operation, "", 0, true, 0, 0, true});
}

void FaultPlatform::Before(Operation operation, const std::string& path,
                           std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.push_back(Action{operation, path, std::move(action)});
}

void FaultPlatform::ListAlso(const std::string& pattern,
                             const std::string& name,
                             std::uint32_t attributes) {
  std::lock_guard<std::mutex> lock(mutex_);
  extra_entries_.push_back(ExtraEntry{pattern, name, attributes, false});
}

// Replaces any sweep set before and starts the count and the failed call afresh, so one object can
// serve several runs.
void FaultPlatform::FailNth(std::vector<Operation> operations, int nth,
                            std::uint32_t answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  sweep_operations_ = std::move(operations);
  sweep_nth_ = nth;
  sweep_answer_ = answer;
  sweep_calls_ = 0;
  sweep_failed_.clear();
}

std::string FaultPlatform::FailedCall() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sweep_failed_;
}

// An empty function turns the check off again, since Intercept tests it before calling.
void FaultPlatform::CheckPaths(
    std::function<void(const char* operation, const char* path)> check) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_check_ = std::move(check);
}

// The count goes up only for operations in the sweep and is compared for equality, so a sweep
// fails one call at most. With nth 3, the third call fails, the fourth brings the count to 4 and
// goes through, and so do the later ones. With nth 0 nothing fails.
bool FaultPlatform::SweepFails(Operation operation, const std::string& call,
                               std::uint32_t* error) {
  if (std::find(sweep_operations_.begin(), sweep_operations_.end(),
                operation) == sweep_operations_.end())
    return false;
  if (++sweep_calls_ != sweep_nth_) return false;
  sweep_failed_ = call;
  *error = sweep_answer_;
  return true;
}

void FaultPlatform::RaiseStatusQuery(const std::string& path) {
  // The number is not read: QueryAttributes answers kRaised for every call that Intercept claims.
  Inject(Operation::kQueryAttributes, path, 1, true);
}

// Starts again at the first of the new answers, whatever was left of the old ones.
void FaultPlatform::AnswerBoxes(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  next_answer_ = 0;
}

std::vector<std::string> FaultPlatform::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Goes through Calls(), which takes the lock and returns a copy; taking the lock here as well
// would lock the same mutex twice.
std::vector<std::string> FaultPlatform::CallsOf(Operation operation) const {
  std::vector<std::string> paths;
  const std::string prefix = std::string(OperationName(operation)) + " ";
  for (const std::string& call : Calls()) {
    if (call.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = call.substr(prefix.size());
    // Keeps the first path only: "Copy a\nb" loses its prefix to become "a\nb" and gives "a". With
    // no newline, find returns npos and the whole rest is kept.
    paths.push_back(rest.substr(0, rest.find('\n')));
  }
  return paths;
}

std::vector<RecordedBox> FaultPlatform::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::string> FaultPlatform::BoxTexts() const {
  std::vector<std::string> texts;
  for (const RecordedBox& box : Boxes()) texts.push_back(box.text);
  return texts;
}

int FaultPlatform::OpenSearches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_searches_;
}

// Claims a call by returning true, and sets `error` only then. The order is fixed: path check,
// action, record, sweep, injections. A call stopped by its check is thus never recorded, and calls
// that an action makes through this platform are recorded before the one that set it off.
bool FaultPlatform::Intercept(Operation operation, const char* path,
                              const char* second, std::uint32_t* error) {
  const char* const name = OperationName(operation);
  std::function<void()> action;
  std::function<void(const char*, const char*)> check;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that it can run after the lock is released, even if another call replaces it
    // meanwhile.
    check = path_check_;
    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
      if (it->operation == operation && it->path == path) {
        // Taken out of the list before it runs, so an action that makes the same call itself does
        // not start again. Only the first match in the order of adding runs; a second action for
        // the same call waits for the next such call.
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
  // Runs before the injections are looked at, so an action may also add one that meets this very
  // call.
  if (action) action();  // outside the lock: it may call the library
  std::lock_guard<std::mutex> lock(mutex_);
  // A newline keeps the second path apart even when a path holds spaces.
  calls_.push_back(std::string(name) + " " + path +
                   (second != nullptr ? std::string("\n") + second : ""));
  // The sweep comes first, so a call that it fails neither uses up an injection's skip nor counts
  // as its firing. The call is already recorded, and the same text becomes FailedCall().
  if (SweepFails(operation, calls_.back(), error)) return true;
  // The newest injection that matches wins, so a test can lay a specific
  // fault over a general one.
  for (std::size_t i = faults_.size(); i-- > 0;) {
    Fault& fault = faults_[i];
    if (fault.operation != operation ||
        (!fault.path.empty() && fault.path != path))
      continue;
    // Example: over an older injection for any path lies a newer one for `p` with skip 2. The
    // first two calls on `p` lower the skip to 1 and 0 and may be answered by the older one; the
    // third gets the newer answer.
    if (fault.skip > 0) {  // let this call pass to older injections
      --fault.skip;
      continue;
    }
    *error = fault.answer;
    ++fault.fired;
    // The answer has to be copied out before this, because erasing ends the life of the element
    // that `fault` refers to.
    if (!fault.always) faults_.erase(faults_.begin() + static_cast<long>(i));
    return true;
  }
  return false;
}

// Both specializations must stand before the first use of Injected in this file, since C++ forbids
// specializing a template after it has been instantiated for the same type.
template <>
tw::Win32Result FaultPlatform::Injected(std::uint32_t error) {
  return inner_.Win32Refusal(error);
}

template <>
tw::RuntimeResult FaultPlatform::Injected(std::uint32_t error) {
  return inner_.RuntimeRefusal(static_cast<int>(error));
}

// This and IsSeparator are neither recorded nor open to injection; they answer as the inner
// platform does.
bool FaultPlatform::IsLeadByte(unsigned char byte) const {
  return inner_.IsLeadByte(byte);
}

bool FaultPlatform::IsSeparator(char byte) const {
  return inner_.IsSeparator(byte);
}

tw::Win32Result FaultPlatform::Copy(const char* existing, const char* target,
                                    bool fail_if_exists) {
  // Left unset here, as in the calls below: it is read only when Intercept has returned true and
  // so filled it.
  std::uint32_t error;
  if (Intercept(Operation::kCopy, existing, target, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.Copy(existing, target, fail_if_exists);
}

tw::Win32Result FaultPlatform::Move(const char* existing, const char* target) {
  std::uint32_t error;
  if (Intercept(Operation::kMove, existing, target, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.Move(existing, target);
}

tw::Win32Result FaultPlatform::RemoveFile(const char* path) {
  std::uint32_t error;
  if (Intercept(Operation::kRemoveFile, path, nullptr, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.RemoveFile(path);
}

tw::Win32Result FaultPlatform::RemoveFolder(const char* path) {
  std::uint32_t error;
  if (Intercept(Operation::kRemoveFolder, path, nullptr, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.RemoveFolder(path);
}

tw::RuntimeResult FaultPlatform::MakeDirectory(const char* path) {
  std::uint32_t error;
  if (Intercept(Operation::kMakeDirectory, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.MakeDirectory(path);
}

tw::RuntimeResult FaultPlatform::Unlink(const char* path) {
  std::uint32_t error;
  if (Intercept(Operation::kUnlink, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.Unlink(path);
}

tw::RuntimeResult FaultPlatform::RemoveEmptyDirectory(const char* path) {
  std::uint32_t error;
  if (Intercept(Operation::kRemoveEmptyDirectory, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.RemoveEmptyDirectory(path);
}

tw::RuntimeResult FaultPlatform::MakeWritable(const char* path) {
  std::uint32_t error;
  if (Intercept(Operation::kMakeWritable, path, nullptr, &error))
    return Injected<tw::RuntimeResult>(error);
  return inner_.MakeWritable(path);
}

tw::StatusQuery FaultPlatform::QueryAttributes(const char* path,
                                               std::uint32_t* attributes) {
  std::uint32_t error;
  // `attributes` is left unwritten on this path.
  if (Intercept(Operation::kQueryAttributes, path, nullptr, &error))
    return tw::StatusQuery::kRaised;
  return inner_.QueryAttributes(path, attributes);
}

// Turns the result of an inner search into one of this class, so that NextEntry, EndSearch and the
// listed calls can cast every handle back to Search. If the disk gives a, b and one extra x
// matches, the start yields a, the next calls b and x, and then the listing ends.
tw::SearchStart FaultPlatform::Wrap(const tw::SearchStart& inner,
                                    const std::string& pattern,
                                    tw::FoundEntry* entry) {
  auto search = std::make_unique<Search>();
  search->inner = inner.search;
  search->inner_handle = inner.search;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (ExtraEntry& extra : extra_entries_) {
      if (extra.pattern != pattern) continue;
      // Marked when a search with its pattern starts, not when the caller reaches the entry.
      extra.listed = true;
      search->extras.push_back(extra);
    }
  }
  // When the inner search found something, `entry` already holds its first result and must not be
  // overwritten. Otherwise the first extra becomes the first result, and with no extra either, the
  // inner failure is passed on and nothing is counted as open.
  if (inner.search == nullptr && !search->NextExtra(entry)) return inner;
  std::lock_guard<std::mutex> lock(mutex_);
  ++open_searches_;
  // Ownership passes to the caller, who gives it back through EndSearch.
  return {search.release(), {}};
}

// The inner platform knows only its own handles, so the entry is rebuilt around the inner one with
// name, path and id unchanged. The cast relies on the entry coming from a search that Wrap made.
bool FaultPlatform::Unwrap(const tw::ListedEntry& entry,
                           tw::ListedEntry* inner) {
  const auto& search = static_cast<const Search&>(*entry.search);
  // The handle is null when the inner search found nothing, and then each entry of that search is
  // an extra one.
  if (entry.id == kExtraEntryId || search.inner_handle == nullptr) return false;
  *inner =
      tw::ListedEntry{search.inner_handle, entry.name, entry.path, entry.id};
  return true;
}

tw::SearchStart FaultPlatform::StartSearch(const char* pattern,
                                           tw::FoundEntry* entry,
                                           tw::LinkPolicy links,
                                           tw::SearchDetail detail) {
  std::uint32_t error;
  // An injected search failure is told as the backend tells its own.
  if (Intercept(Operation::kStartSearch, pattern, nullptr, &error))
    return {nullptr, Injected<tw::Win32Result>(error).Cause()};
  return Wrap(inner_.StartSearch(pattern, entry, links, detail), pattern,
              entry);
}

bool FaultPlatform::NextEntry(tw::SearchHandle* search, tw::FoundEntry* entry) {
  {
    // Not recorded: the calls that tests compare leave the listing out.
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t unused;
    // The answer number is dropped, as a false return has no room for a cause. Neither the inner
    // search nor the extras move on, and the search must still be closed with EndSearch.
    if (SweepFails(Operation::kNextEntry, "NextEntry", &unused)) return false;
  }
  auto& wrapped = static_cast<Search&>(*search);
  if (wrapped.inner != nullptr) {
    if (inner_.NextEntry(wrapped.inner, entry)) return true;
    // Remembers the end, so that later calls go straight to the extras and do not ask the finished
    // inner search again. inner_handle stays, since closing and the listed calls still need it.
    wrapped.inner = nullptr;
  }
  return wrapped.NextExtra(entry);
}

// Takes only a handle that StartSearch or StartSearchIn returned, and only once: the wrapper is
// deleted here, and with it the names of its extra entries.
void FaultPlatform::EndSearch(tw::SearchHandle* search) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --open_searches_;
  }
  auto* wrapped = static_cast<Search*>(search);
  if (wrapped->inner_handle != nullptr) inner_.EndSearch(wrapped->inner_handle);
  delete wrapped;
}

// Recorded under the same operation as RemoveFile, with the entry's full path, so injections and
// CallsOf treat a removal alike whether it came by path or by listing. The other listed calls
// follow the same plan.
tw::Win32Result FaultPlatform::RemoveListedFile(const tw::ListedEntry& entry) {
  return OnListed<tw::Win32Result>(Operation::kRemoveFile, entry,
                                   tw::win32_error::kFileNotFound,
                                   [this](const tw::ListedEntry& inner) {
                                     return inner_.RemoveListedFile(inner);
                                   });
}

tw::Win32Result FaultPlatform::RemoveListedFolder(
    const tw::ListedEntry& entry) {
  return OnListed<tw::Win32Result>(Operation::kRemoveFolder, entry,
                                   tw::win32_error::kFileNotFound,
                                   [this](const tw::ListedEntry& inner) {
                                     return inner_.RemoveListedFolder(inner);
                                   });
}

tw::RuntimeResult FaultPlatform::UnlinkListed(const tw::ListedEntry& entry) {
  return OnListed<tw::RuntimeResult>(Operation::kUnlink, entry,
                                     tw::runtime_error::kNoEntry,
                                     [this](const tw::ListedEntry& inner) {
                                       return inner_.UnlinkListed(inner);
                                     });
}

tw::RuntimeResult FaultPlatform::MakeListedWritable(
    const tw::ListedEntry& entry) {
  return OnListed<tw::RuntimeResult>(Operation::kMakeWritable, entry,
                                     tw::runtime_error::kNoEntry,
                                     [this](const tw::ListedEntry& inner) {
                                       return inner_.MakeListedWritable(inner);
                                     });
}

// Matched and recorded by `pattern` alone; the folder takes no part in finding an injection or an
// extra entry.
tw::SearchStart FaultPlatform::StartSearchIn(const tw::ListedEntry& folder,
                                             const char* pattern,
                                             tw::FoundEntry* entry) {
  std::uint32_t error;
  if (Intercept(Operation::kStartSearch, pattern, nullptr, &error))
    return {nullptr, Injected<tw::Win32Result>(error).Cause()};
  tw::ListedEntry inner;
  // A folder that is itself an extra entry doesn't exist for the inner platform, so its search
  // fails as not found. Wrap still gets that failure, because extras for this pattern can turn it
  // into a listing.
  const tw::SearchStart found =
      Unwrap(folder, &inner)
          ? inner_.StartSearchIn(inner, pattern, entry)
          : tw::SearchStart{nullptr, Injected<tw::Win32Result>(
                                         tw::win32_error::kFileNotFound)
                                         .Cause()};
  return Wrap(found, pattern, entry);
}

// Does not go through Intercept, so injections, actions and path checks have no effect on it, and
// no box reaches the inner platform. With two answers set, the first two boxes get them in order
// and the third gets kNoBox.
int FaultPlatform::ShowBox(const char* text, const char* caption,
                           unsigned style) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::string("ShowBox ") + text);
  boxes_.push_back(RecordedBox{caption, text, style});
  if (next_answer_ < answers_.size()) return answers_[next_answer_++];
  return tw::box::kNoBox;
}

}  // namespace tw_test

namespace tw_test {

// Counts as a plain Copy for records and injections. When a failure is injected, nothing is told
// to `progress` from here.
tw::Win32Result FaultPlatform::CopyReporting(const char* existing,
                                             const char* target,
                                             bool fail_if_exists,
                                             tw::CopyProgress& progress) {
  std::uint32_t error;
  if (Intercept(Operation::kCopy, existing, target, &error))
    return Injected<tw::Win32Result>(error);
  return inner_.CopyReporting(existing, target, fail_if_exists, progress);
}

// Builds a result without making a call, so it is not recorded and a sweep does not count it. The
// forwards below likewise leave no trace in Calls().
tw::Win32Result FaultPlatform::Win32Refusal(std::uint32_t error) {
  return inner_.Win32Refusal(error);
}

tw::RuntimeResult FaultPlatform::RuntimeRefusal(int error) {
  return inner_.RuntimeRefusal(error);
}

std::string FaultPlatform::SystemMessage(int native) {
  return inner_.SystemMessage(native);
}

std::string FaultPlatform::SystemPath(const char* path) {
  return inner_.SystemPath(path);
}

bool FaultPlatform::EmptyFolderTextNamesAFolder() const {
  return inner_.EmptyFolderTextNamesAFolder();
}

int FaultPlatform::ReadErrorSlot() { return inner_.ReadErrorSlot(); }

void FaultPlatform::SetErrorSlot(bool failed, const tw::SystemError& cause,
                                 int found) {
  inner_.SetErrorSlot(failed, cause, found);
}

std::string FaultPlatform::Environment(const char* name) {
  return inner_.Environment(name);
}

std::string FaultPlatform::LocaleText(const char* gbk) {
  return inner_.LocaleText(gbk);
}

bool FaultPlatform::LocaleShows(const char* gbk) {
  return inner_.LocaleShows(gbk);
}

void FaultPlatform::WriteStandardError(const std::string& text) {
  inner_.WriteStandardError(text);
}

// Log lines go to the inner platform whatever has been injected or pretended, since this call
// never asks Intercept.
tw::LogAppend FaultPlatform::AppendLine(const std::string& path,
                                        const std::string& line) {
  return inner_.AppendLine(path, line);
}

std::string FaultPlatform::Stamp() { return inner_.Stamp(); }

}  // namespace tw_test
