// The folders of a batch's own where one way of making a copy's new file
// (posix_new_file_way.h) makes them.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_new_file_way.h"

namespace tw::posix {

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
