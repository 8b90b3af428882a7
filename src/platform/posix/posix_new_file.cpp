// How a copy's new file is made, named and, unnamed, removed
// (posix_new_file.h).
#include "platform/posix/posix_new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <string>

#include "platform/posix/posix_descriptor_path.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_features.h"
#include "platform/posix/posix_new_file_way.h"
#include "platform/posix/posix_target_refusals.h"
#include "platform/process_identity.h"
#include "platform/temporary_name.h"

namespace tw::posix {
namespace {

constexpr int kNameAttempts = 32;

// Unnamed files need /proc to be given a name without privilege.
bool ProcessFdsVisible() {
  static const bool visible =
      ActiveSystemCalls().access(kProcessFds, X_OK) == 0;
  return visible;
}

}  // namespace

NewFile::~NewFile() {
  LetGo();
  assert((!created_ || kept_ || discarded_) &&
         "a new file ends neither kept nor discarded");
}

void NewFile::LetGo() {
  file_.Reset(-1);
  if (!name_.empty()) calls_.unlinkat(name_folder_, name_.c_str(), 0);
  name_.clear();
}

void NewFile::Discard() {
  LetGo();
  discarded_ = true;
}

int NewFile::Keep(const std::string& target, bool replace) {
  const int error = GiveTargetName(target, replace);
  if (error == 0) kept_ = true;
  return error;
}

int NewFile::Create(mode_t mode, bool replacing) {
  const BatchFolders::Place place = Place(replacing);
#if defined(O_TMPFILE)
  if (place.way == NewFileWay::kUnnamed && ProcessFdsVisible() &&
      !Refused(TargetRefusals::kUnnamedFiles)) {
    file_.Reset(calls_.openat(AT_FDCWD, folder_.c_str(),
                              O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file_.get() >= 0) {
      created_ = true;
      return 0;
    }
    // Old kernels take O_TMPFILE for O_DIRECTORY and say EISDIR.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    Remember(TargetRefusals::kUnnamedFiles);
  }
#endif
  const int folder =
      place.way == NewFileWay::kInBatchFolder ? place.folder : OpenedFolder();
  if (folder < 0) return errno;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = FreshTemporaryName(ThisProcess());
    file_.Reset(calls_.openat(folder, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file_.get() >= 0) {
      name_ = std::move(name);
      created_ = true;
      name_folder_ = folder;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int NewFile::SendOut() {
  // A named file closed ahead for a new target, which turned out to exist
  // at its naming, is renamed without: its close is what the naming
  // thread must not wait for.
  if (sent_out_ || file_.get() < 0) return 0;
  sent_out_ = true;
  if (calls_.sync_file_range(file_.get()) != 0 && errno != EINVAL &&
      errno != ENOSYS && errno != ESPIPE)
    return errno;
  return 0;
}

int NewFile::ReadyToReplace() {
  // ext4 and btrfs write a file's data out inside a rename over an existing
  // name: it is sent on its way first, whether the file has a temporary
  // name already or not, so that the rename finds nothing left to write.
  // An unnamed file then takes the temporary name to rename from, with its
  // data on the way before that name exists, which a kill would leave.
  const int error = SendOut();
  if (error != 0 || !name_.empty()) return error;
  return NameIt(DescriptorPath(file_.get()).c_str());
}

int NewFile::FlushData() {
  if (data_flushed_ || file_.get() < 0) return 0;
  if (calls_.fdatasync(file_.get()) != 0) return errno;
  data_flushed_ = true;
  return 0;
}

int NewFile::GiveTargetName(const std::string& target, bool replace) {
  if (flush_before_naming_) {
    const int error = FlushData();
    if (error != 0) return error;
  }
  // Linked under the target's name it is there whole at once, and a link
  // never replaces anything.
  if (name_.empty() && !replace)
    return LinkAs(file_.get(), AT_FDCWD, DescriptorPath(file_.get()).c_str(),
                  target);
  int error = replace ? ReadyToReplace() : 0;
  // Closed, unless a thread ahead closed it already, before it is named.
  if (error == 0) error = CloseNamed();
  if (error != 0) return error;
  if (replace) return RenameAs(target, 0);
#if defined(TARNWICK_HAVE_RENAMEAT2)
  if (!Refused(TargetRefusals::kNoReplaceRename)) {
    const int refused = RenameAs(target, RENAME_NOREPLACE);
    if (refused != EINVAL && refused != ENOSYS) return refused;
    Remember(TargetRefusals::kNoReplaceRename);
  }
#endif
  // A link refuses an existing name as atomically; the temporary name
  // goes when this ends.
  return LinkAs(-1, name_folder_, name_.c_str(), target);
}

int NewFile::CloseNamed() {
  if (name_.empty() || file_.get() < 0) return 0;
  return file_.Close();
}

BatchFolders::Place NewFile::Place(bool replacing) {
  if (batch_folders_ != nullptr) return batch_folders_->For(folder_, replacing);
  const NewFileWay way = NewFileWayFor(0, replacing);
  return {way == NewFileWay::kInBatchFolder ? NewFileWay::kBeside : way, -1};
}

bool NewFile::Refused(TargetRefusals::Refusal refusal) {
  if (refusals_ == nullptr || !refusals_->Any()) return false;
  return FolderDevice() && refusals_->Refuses(folder_device_, refusal);
}

void NewFile::Remember(TargetRefusals::Refusal refusal) {
  if (refusals_ != nullptr && FolderDevice())
    refusals_->Note(folder_device_, refusal);
}

bool NewFile::FolderDevice() {
  if (device_known_) return true;
  thread_local std::string last_folder;
  thread_local dev_t last_device = 0;
  if (last_folder != folder_) {
    struct stat status;
    if (calls_.fstatat(AT_FDCWD, folder_.c_str(), &status, 0) != 0)
      return false;
    last_folder = folder_;
    last_device = status.st_dev;
  }
  folder_device_ = last_device;
  device_known_ = true;
  return true;
}

int NewFile::OpenedFolder() {
  if (opened_folder_.get() < 0)
    opened_folder_.Reset(
        calls_.openat(AT_FDCWD, folder_.c_str(), kFolderOnly, 0));
  return opened_folder_.get();
}

int NewFile::LinkAs(int fd, int from_folder, const char* existing,
                    const std::string& target) {
  return calls_.linkat(fd, from_folder, existing, AT_FDCWD, target.c_str()) == 0
             ? 0
             : errno;
}

int NewFile::RenameAs(const std::string& target, unsigned flags) {
  if (calls_.renameat2(name_folder_, name_.c_str(), AT_FDCWD, target.c_str(),
                       flags) != 0)
    return errno;
  name_.clear();
  return 0;
}

int NewFile::NameIt(const char* own) {
  const int folder = OpenedFolder();
  if (folder < 0) return errno;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = FreshTemporaryName(ThisProcess());
    if (calls_.linkat(file_.get(), AT_FDCWD, own, folder, name.c_str()) == 0) {
      name_ = std::move(name);
      name_folder_ = folder;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace tw::posix
