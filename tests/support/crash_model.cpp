/*
 * Collects the calls of a copy as events and replays them on demand to find the points where a
 * power cut would leave a watched target damaged. The replay keeps two views side by side: what
 * has been done, and what a flush has made lasting. Names changed but not yet flushed wait in a
 * pending list, and each target is judged by every file it might hold at that moment. Violations
 * builds all of this afresh from the recorded events, so it changes nothing and can be asked
 * again.
 */
#include "crash_model.h"

#include <map>
#include <set>
#include <utility>

namespace tw_test {
namespace {

using Key = std::pair<FileId, std::string>;

Key KeyOf(const EntryName& entry) { return {entry.folder, entry.name}; }

}  // namespace

void CrashModel::Watch(const EntryName& target, FileId current) {
  watched_.push_back({target, current});
}

void CrashModel::Data(FileId file) {
  events_.push_back({Kind::kData, file, {}, {}});
}

void CrashModel::FlushFile(FileId file) {
  events_.push_back({Kind::kFlushFile, file, {}, {}});
}

void CrashModel::FlushFolder(FileId folder) {
  events_.push_back({Kind::kFlushFolder, folder, {}, {}});
}

void CrashModel::FlushAll() { events_.push_back({Kind::kFlushAll, 0, {}, {}}); }

void CrashModel::Name(const EntryName& entry, FileId file) {
  events_.push_back({Kind::kName, file, {}, entry});
}

void CrashModel::Unname(const EntryName& entry) {
  events_.push_back({Kind::kUnname, 0, entry, {}});
}

void CrashModel::Rename(const EntryName& from, const EntryName& to,
                        FileId file) {
  events_.push_back({Kind::kRename, file, from, to});
}

void CrashModel::Answered() { events_.push_back({Kind::kAnswered, 0, {}, {}}); }

std::vector<std::string> CrashModel::Violations() const {
  // The writes of the whole record are counted first, because a file counts as complete only
  // against the last write it will ever get, not the writes made so far.
  std::map<FileId, int> final_writes;
  for (const Event& event : events_)
    if (event.kind == Kind::kData) ++final_writes[event.file];

  std::map<FileId, int> writes;
  std::map<FileId, int> kept_writes;
  std::map<Key, FileId> kept_names;
  // The file a target names at the start counts as already on the disk; an absent target simply
  // has no entry.
  for (const Watched& watched : watched_)
    if (watched.old_file != 0)
      kept_names[KeyOf(watched.target)] = watched.old_file;
  std::vector<const Event*> pending;  // names given and not yet kept

  // Makes one pending change lasting. For a rename the old name goes first and the new one is set
  // after, both in the same step, so no state with half a rename arises.
  const auto keep = [&](const Event& name) {
    if (name.kind == Kind::kUnname || name.kind == Kind::kRename)
      kept_names.erase(KeyOf(name.from));
    if (name.kind == Kind::kName || name.kind == Kind::kRename)
      kept_names[KeyOf(name.to)] = name.file;
  };
  // A name's change is kept with its folder's flush: a rename with the
  // flush of the folder it names the file in.
  const auto folder_of = [](const Event& name) {
    return name.kind == Kind::kUnname ? name.from.folder : name.to.folder;
  };
  // What a target may hold after a cut now, as a file (0: absent): the
  // name kept, or any one change of it given since.
  const auto may_hold = [&](const EntryName& target) {
    // Example: a target kept as file 7 with a pending rename of file 9 onto it gives 7 and 9. More
    // than one element therefore means the outcome of a cut is still open.
    std::vector<FileId> files;
    const auto kept = kept_names.find(KeyOf(target));
    files.push_back(kept == kept_names.end() ? 0 : kept->second);
    for (const Event* name : pending) {
      if ((name->kind == Kind::kName || name->kind == Kind::kRename) &&
          name->to == target)
        files.push_back(name->file);
      if ((name->kind == Kind::kUnname || name->kind == Kind::kRename) &&
          name->from == target)
        files.push_back(0);
    }
    return files;
  };
  // The old file is whole only if no call ever writes to it. Another file is whole once its
  // flushed write count equals its final one: with two writes and a flush between them, it stands
  // at 1 of 2 and is not.
  const auto whole = [&](FileId file, const Watched& watched) {
    if (file == watched.old_file) return final_writes[file] == 0;
    if (file == 0) return false;
    return kept_writes[file] == final_writes[file];
  };

  std::vector<std::string> found;
  std::set<std::string> told;  // one line for each target and kind of fault
  const auto tell = [&](const std::string& what, const std::string& target,
                        std::size_t at) {
    if (told.insert(what + target).second)
      found.push_back(what + " '" + target + "' (call " + std::to_string(at) +
                      " of " + std::to_string(events_.size()) + ")");
  };

  for (std::size_t at = 0; at < events_.size(); ++at) {
    const Event& event = events_[at];
    switch (event.kind) {
      case Kind::kData:
        ++writes[event.file];
        break;
      case Kind::kFlushFile:
        kept_writes[event.file] = writes[event.file];
        break;
      case Kind::kFlushFolder:
        // Changes are kept in the order they were given, so the last of several on one name wins.
        // Those that belong to other folders stay pending.
        for (auto name = pending.begin(); name != pending.end();) {
          if (folder_of(**name) != event.file) {
            ++name;
            continue;
          }
          keep(**name);
          name = pending.erase(name);
        }
        break;
      case Kind::kFlushAll:
        kept_writes = writes;
        for (const Event* name : pending) keep(*name);
        pending.clear();
        break;
      case Kind::kName:
      case Kind::kUnname:
      case Kind::kRename:
        pending.push_back(&event);
        break;
      case Kind::kAnswered:
        // After the answer a single outcome must be left for each target, and its data must be
        // flushed. An absent target is passed over here, as a list that failed never made some of
        // them.
        for (const Watched& watched : watched_) {
          const std::vector<FileId> files = may_hold(watched.target);
          if (files.size() > 1)
            tell("answered before the name was kept of", watched.target.name,
                 at);
          else if (!whole(files.front(), watched) && files.front() != 0)
            tell("answered before the data was kept of", watched.target.name,
                 at);
        }
        // Goes to the next event, past the check for a cut below, since the answer itself changes
        // nothing on the disk.
        continue;
    }
    // Runs after each call, as a cut may come between any two. Absence is a fault only where an
    // old file stood; a target that was new may still be missing.
    for (const Watched& watched : watched_)
      for (const FileId file : may_hold(watched.target))
        if (!whole(file, watched) && (file != 0 || watched.old_file != 0))
          tell(file == 0 ? "a cut may lose the old" : "a cut may leave part of",
               watched.target.name, at);
  }
  return found;
}

}  // namespace tw_test
