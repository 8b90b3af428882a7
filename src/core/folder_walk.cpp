#include "core/folder_walk.h"

#include "core/path_enumerator.h"
#include "core/path_text.h"

namespace tw {
namespace {

// Whether a search that found nothing failed: anything but an empty or
// missing folder.
bool ListingFailed(const SystemError& cause) {
  switch (cause.win32) {
    case win32_error::kNone:
    case win32_error::kFileNotFound:
    case win32_error::kPathNotFound:
    case win32_error::kNoMoreFiles:
    case win32_error::kInvalidName:
    case win32_error::kFilenameTooLong:
      return false;
    default:
      return true;
  }
}

}  // namespace

WalkOutcome WalkFolder(const WalkPlan& plan,
                       const std::function<Visit(const WalkEntry&)>& visit) {
  FileSystem& files = ActiveFileSystem();
  PathEnumerator search(files);
  const std::string pattern = plan.folder + "\\*.*";
  bool more = plan.listed != nullptr
                  ? search.EnumStartIn(*plan.listed, pattern)
                  : search.EnumStart(pattern, plan.links, plan.detail);
  WalkOutcome outcome;
  if (!more) {
    outcome.listing_cause = search.StartCause();
    outcome.listing_failed = ListingFailed(outcome.listing_cause);
  }
  while (more) {
    more = search.EnumNext();
    const std::string name = search.EntryName();
    const EntryFate fate =
        FateOf(plan.takes, name, search.EntryAttributes(), files);
    if (fate == EntryFate::kPassedOver) continue;
    if (fate == EntryFate::kNotOneComponent) {
      if (!outcome.bad_name) outcome.first_bad_name = name;
      outcome.bad_name = true;
      if (plan.at_bad_name == AtBadName::kStop) {
        outcome.stopped = true;
        break;
      }
      continue;
    }
    const std::string path = JoinPath(plan.folder, name);
    const WalkEntry entry{name, path, search.EntryAttributes(),
                          ListedEntry{search.Search(), name.c_str(),
                                      path.c_str(), search.EntryId()},
                          search.EntryMarksUnread()};
    if (visit(entry) == Visit::kStop) {
      outcome.stopped = true;
      break;
    }
  }
  return outcome;
}

}  // namespace tw
