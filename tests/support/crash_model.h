// What a file system may keep after a power cut, replayed over the calls a
// copy made, as ALICE ("All File Systems Are Not Created Equal") and
// SQLite's crash tests model it: a file keeps its writes only up to its
// last flush, a folder its names only up to its last flush (or a sync of
// the whole file system), and of the names given since then any subset,
// each rename whole or not at all.
//
// A recorder (one per backend) feeds it the calls in the order they were
// made; the model then looks at every point of that order at what each
// watched target may be after a cut there, and at what is left once the
// call has answered. It knows files and folders only by an identity the
// recorder gives them, so the same model serves every backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw_test {

using FileId = std::uint64_t;  // 0: no file

// An entry of a folder: the folder's identity and the name in it.
struct EntryName {
  FileId folder = 0;
  std::string name;
  bool operator==(const EntryName& other) const {
    return folder == other.folder && name == other.name;
  }
};

class CrashModel {
 public:
  // Before the calls: a target to check, and the file it names now (0
  // when it is absent), whose content counts as whole.
  void Watch(const EntryName& target, FileId current);

  // The calls, in their order.
  void Data(FileId file);           // bytes written, or the size changed
  void FlushFile(FileId file);      // its data on the disk
  void FlushFolder(FileId folder);  // its names on the disk
  void FlushAll();                  // the whole file system on the disk
  void Name(const EntryName& entry, FileId file);  // a link or a new file
  void Unname(const EntryName& entry);
  void Rename(const EntryName& from, const EntryName& to, FileId file);
  // The call answered: from here on everything must be kept.
  void Answered();

  // Each way a cut could leave a target other than whole, old or new, or
  // the answer leave something unkept, one line each; none when the calls
  // keep every promise.
  std::vector<std::string> Violations() const;
  std::size_t Calls() const { return events_.size(); }

 private:
  enum class Kind {
    kData,
    kFlushFile,
    kFlushFolder,
    kFlushAll,
    kName,
    kUnname,
    kRename,
    kAnswered
  };
  struct Event {
    Kind kind;
    FileId file = 0;  // the file, or the folder flushed
    EntryName from;   // kUnname, kRename
    EntryName to;     // kName, kRename
  };
  struct Watched {
    EntryName target;
    FileId old_file;
  };

  std::vector<Watched> watched_;
  std::vector<Event> events_;
};

}  // namespace tw_test
