// How a copy's new file is made before it takes the target's name, and the
// folders of a batch's own where one way makes them.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_descriptor.h"

namespace tw::posix {

// How a copy's new file is made before it takes the target's name.
enum class NewFileWay {
  kUnnamed,        // open's O_TMPFILE, linked under the target's name
  kBeside,         // under a temporary name in the target's folder
  kInBatchFolder,  // under a temporary name in a folder of the batch's own
  kBySystem,       // for ForceNewFileWay: the file system's type decides
};

// The way that is fastest for a new target, or one replacing an existing
// file, on a file system of this type (statfs's f_type). Each way keeps
// every promise; where the file system refuses one, the next way is taken.
NewFileWay NewFileWayFor(long file_system_type, bool replacing);

// Makes NewFileWayFor answer `way` whatever the file system, so that tests
// hold each way to the same promises on each file system they can mount;
// kBySystem puts the choice back. A copy of its own, outside a batch, takes
// kBeside for kInBatchFolder. Not meant to change while a copy runs.
void ForceNewFileWay(NewFileWay way);

// The folders of a batch's own where its new files are made, for the target
// folders whose file system makes them fastest so (kInBatchFolder): one for
// each thread that makes new files, made at its first copy into the target
// folder and removed with the batch. Shared by the batch's threads.
class BatchFolders {
 public:
  BatchFolders() = default;
  ~BatchFolders();
  BatchFolders(const BatchFolders&) = delete;
  BatchFolders& operator=(const BatchFolders&) = delete;

  // How the new file for a target in folder is made; with kInBatchFolder,
  // the calling thread's folder there, opened (and owned by this).
  struct Place {
    NewFileWay way;
    int folder;
  };
  Place For(const std::string& folder, bool replacing);

 private:
  // What the target folder's file system suits, looked up once.
  struct Decided {
    std::string folder;
    NewFileWay fresh;
    NewFileWay replacing;
    bool refused;  // a folder of the batch's own could not be made there
  };
  struct Made {
    std::string folder;
    std::thread::id thread;
    Descriptor parent;  // the target's folder
    std::string name;
    Descriptor opened;
  };
  bool MakeFolderIn(Made& made);

  std::mutex mutex_;
  std::vector<Decided> decided_;
  std::vector<Made> made_;
};

}  // namespace tw::posix
