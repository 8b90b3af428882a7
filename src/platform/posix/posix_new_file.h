// A copy's new file while it is being written, which takes the target's
// name only once it is whole.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/posix/posix_batch_folders.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_system_calls.h"
#include "platform/posix/posix_target_refusals.h"

namespace tw::posix {

// The new file while it is being written: unnamed where the file system
// makes such files and that is the fastest way (NewFileWayFor), so that
// nothing is left even if the process dies, else under a fresh hidden name
// beside the target or in a folder of the batch's own there
// (posix_batch_folders.cpp), named after this process (temporary_name.h) so
// that a later copy removes it once this process is gone. That name is
// given in the folder opened, never by a path, which would be longer than
// the target's and could pass PATH_MAX where the target does not.
//
// Its owner says what becomes of it, once: Keep gives it the target's name,
// Discard removes it. One that ends with neither is a fault of the copy's
// own (a way out that forgot it), caught where assertions are on; it is
// removed all the same.
class NewFile {
 public:
  NewFile(const SystemCalls& calls, const std::string& folder,
          TargetRefusals* refusals, BatchFolders* batch_folders = nullptr)
      : calls_(calls),
        folder_(folder),
        refusals_(refusals),
        batch_folders_(batch_folders) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return file_.get(); }

  // Answers 0 or the errno value. The mode is the final one, never wider
  // than it while the content is written. replacing tells whether the
  // target was found to exist, which decides the way on some file systems.
  int Create(mode_t mode, bool replacing = false);

  // Readies a whole file to replace its target: its content on the way to
  // the disk and a temporary name to rename from (see Keep). Made ahead,
  // this is the thread's work that made the file, so that the naming
  // thread only renames. Answers 0 or the errno value.
  int ReadyToReplace();

  // Gives the file the target's name; without replace an entry there stays
  // and the answer is EEXIST. Answers 0 or the errno value; after a
  // failure the file may be kept again (under replace, say) or discarded.
  int Keep(const std::string& target, bool replace);

  // Closes the file and removes what has not been given the target's name.
  void Discard();

  bool Kept() const { return kept_; }

  // Makes Keep put the file's data on the disk before it gives the file
  // the target's name, unless FlushData did so already: so that a power
  // cut never leaves the name with less than the whole content.
  void FlushBeforeNaming() { flush_before_naming_ = true; }

  // Puts the data written so far on the disk (fdatasync), once, while the
  // file is open. Answers 0 or the errno value: a failed write-out of
  // data the file system had taken (a full disk under delayed allocation,
  // an I/O error) fails the copy here.
  int FlushData();

  // Closes a file that has a temporary name, which needs its descriptor no
  // more: the content is complete before the name is given, and close is
  // where some file systems (NFS) report a failed write, or flush (FUSE).
  // An unnamed file stays open to be linked. Answers 0 or the errno value.
  int CloseNamed();

 private:
  // Where the new file is made: the batch decides for its target folders;
  // a copy of its own makes it unnamed, unless a test asks for a way.
  BatchFolders::Place Place(bool replacing);

  // Whether the batch knows the target folder's file system to refuse
  // this; its device is found out only once something was refused.
  bool Refused(TargetRefusals::Refusal refusal);

  void Remember(TargetRefusals::Refusal refusal);

  // The device of the target's folder, looked up once for each folder on
  // each thread: on a file system far away a look is a round trip, and
  // every file made in the folder would make it again. A folder that a
  // mount changes under the batch costs only the faster way at worst: the
  // ways around keep every promise on any file system.
  bool FolderDevice();

  // The target's folder, opened once it is needed: most new targets are
  // made unnamed and linked under the target's path, and never need it.
  // Answers it, or -1 with errno.
  int OpenedFolder();

  int LinkAs(int fd, int from_folder, const char* existing,
             const std::string& target);

  int RenameAs(const std::string& target, unsigned flags);

  // Keep's way of naming, by link or rename.
  int GiveTargetName(const std::string& target, bool replace);

  // Closes the file and removes its temporary name, where it has one.
  void LetGo();

  // Starts the content's way to the disk, waiting for none of it, once,
  // while the file is open.
  int SendOut();

  int NameIt(const char* own);

  const SystemCalls& calls_;
  const std::string& folder_;
  TargetRefusals* const refusals_;
  BatchFolders* const batch_folders_;
  bool device_known_ = false;
  dev_t folder_device_ = 0;
  Descriptor opened_folder_;  // before file_, which may be named in it
  Descriptor file_;
  // The file's temporary name, while it has one, and the folder it is in:
  // opened_folder_ or a batch folder.
  std::string name_;
  int name_folder_ = -1;
  bool sent_out_ = false;
  bool flush_before_naming_ = false;
  bool data_flushed_ = false;
  bool created_ = false;
  bool kept_ = false;
  bool discarded_ = false;
};

}  // namespace tw::posix
