// CopyFileA over POSIX calls: the refusals Windows makes, then the bytes,
// the permission bits and the last-write time.
//
// The bytes go into a new file of the copy's own in the target's folder,
// which takes the target's name only once it is whole: a copy that fails
// part way (a full disk, an I/O error) leaves the old target as it was, or
// no target at all, never a file that merely looks like a copy. Replacing
// the name has consequences a write in place would not have, all chosen:
// - an existing target that is one of several hard links is replaced under
//   this name only; the other names keep the old content;
// - a target that is a symbolic link is replaced itself, so that a copy
//   never writes outside the folder it names (the refusals still look at
//   what the link leads to, as Windows does);
// - the new file belongs to the caller, and the folder must let the caller
//   make entries in it: a read-only folder refuses the copy (5) even when
//   the file in it is writable.
// Besides the bytes, the new file takes the source's user extended
// attributes (user.DOSATTRIB among them, the hidden and system marks), and
// a source with holes keeps them.
//
// Replacing an existing target takes a temporary name (a link cannot
// replace), which a kill at that moment leaves behind. ext4 and btrfs write
// a file's data out inside a rename over an existing name, which would make
// that moment as long as the file is big; the data is sent on its way while
// the file has no name yet, so that the rename finds nothing left to write.
// What a kill leaves all the same, a later copy into the folder removes
// (posix_leftovers.cpp).
#include "platform/posix/posix_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <string>

#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_copy_attributes.h"
#include "platform/posix/posix_copy_bytes.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_flush.h"
#include "platform/posix/posix_folder_identity.h"
#include "platform/posix/posix_leftovers.h"
#include "platform/posix/posix_new_file.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_same_file.h"
#include "platform/posix/posix_target_check.h"
#include "platform/posix/posix_target_refusals.h"

namespace tw::posix {

// The new file, the source's status and what the look at the target found.
struct PreparedCopy::Parts {
  Parts(const SystemCalls& calls, std::string in_folder,
        const PrepareOptions& options, const struct stat& source)
      : folder(std::move(in_folder)),
        made(calls, folder, options.refusals, options.folders),
        source_status(source),
        reporter{options.progress, static_cast<std::uint64_t>(source.st_size)} {
  }

  std::string folder;  // before made, which refers to it
  NewFile made;
  struct stat source_status;
  Reporter reporter;
  TargetCheck check;
  Descriptor held;  // the existing target, when the copy is made ahead
  struct stat held_status {};
};

PreparedCopy::PreparedCopy() = default;
PreparedCopy::~PreparedCopy() { DiscardUnnamed(); }
PreparedCopy::PreparedCopy(PreparedCopy&&) noexcept = default;

PreparedCopy& PreparedCopy::operator=(PreparedCopy&& other) noexcept {
  if (this != &other) {
    DiscardUnnamed();
    parts_ = std::move(other.parts_);
    passed_over_ = other.passed_over_;
    waits_for_its_turn_ = other.waits_for_its_turn_;
  }
  return *this;
}

void PreparedCopy::DiscardUnnamed() {
  if (parts_ != nullptr && !parts_->made.Kept()) parts_->made.Discard();
}

namespace {

// What a preparation that answers kNone came to.
enum class Prepared { kMade, kPassedOver, kWaitsForItsTurn };

// The source opened and looked at, or what stopped the copy there.
struct OpenedSource {
  Win32Result answer;
  Prepared prepared = Prepared::kMade;
  Descriptor in;
  struct stat status {};
};

OpenedSource OpenSource(const SystemCalls& calls, const std::string& source,
                        const std::string& folder,
                        const PrepareOptions& options) {
  OpenedSource opened;
  // Opened before it is examined, to examine what was opened; O_NONBLOCK
  // keeps a pipe from holding the open until a writer comes.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Ahead, a source that is a link is told from the others by its open
  // (see ReadAtItsTurn), at no cost for the others.
  opened.in.Reset(
      calls.open(source.c_str(), flags | (options.ahead ? O_NOFOLLOW : 0), 0));
  const int in = opened.in.get();
  const bool link_at_last_step = in < 0 && errno == ELOOP;
  if (options.ahead && (in >= 0 || link_at_last_step) &&
      ReadAtItsTurn(source, link_at_last_step, folder)) {
    opened.prepared = Prepared::kWaitsForItsTurn;
  } else if (in < 0) {
    // A socket, or a device with nothing behind it.
    opened.answer = errno == ENXIO ? Refused(ENXIO, win32_error::kAccessDenied)
                                   : Win32Failure(errno, source);
  } else if (calls.fstat(in, &opened.status) != 0) {
    opened.answer = Win32FromErrno(errno);
  } else if (!S_ISREG(opened.status.st_mode)) {
    // Folders are refused as Windows refuses them; pipes, sockets and
    // devices have no Windows counterpart and could block a read or never
    // end.
    opened.answer = Refused(S_ISDIR(opened.status.st_mode) ? EISDIR : ENOTSUP,
                            win32_error::kAccessDenied);
  } else if (options.when != CopyWhen::kAlways &&
             PassesOver(options.when, DosMarksOfOpenFile(in))) {
    opened.prepared = Prepared::kPassedOver;
  }
  return opened;
}

// The new file made and filled from the open source: the bytes, the user
// attributes, the mode and the last-write time, and made ahead, readied for
// its naming.
Win32Result FillNewFile(const SystemCalls& calls, const std::string& target,
                        const PrepareOptions& options, int in,
                        PreparedCopy::Parts& parts) {
  const struct stat& source_status = parts.source_status;
  const mode_t mode = source_status.st_mode & 0777;
  NewFile& made = parts.made;
  int error = made.Create(mode, parts.check.exists);
  if (error != 0) return OpenFailure(error, options.fail_if_exists);
  // A name with a trailing slash is a folder's, and there is none.
  if (target.back() == '/') return Refused(EISDIR, win32_error::kAccessDenied);
  // Fewer blocks than the size needs: holes, most likely (or compression,
  // which the extents' walk copies as well, only in more calls).
  const bool has_holes =
      static_cast<std::uint64_t>(source_status.st_blocks) * 512 <
      static_cast<std::uint64_t>(source_status.st_size);
  error = CopyData(calls, in, made.fd(), source_status.st_size, has_holes,
                   MemoFor(source_status.st_dev, parts.folder), parts.reporter);
  if (error == 0) error = CopyUserAttributes(in, made.fd());
  if (error != 0) return Win32FromErrno(error);
  struct stat made_status;
  if (calls.fstat(made.fd(), &made_status) != 0) return Win32FromErrno(errno);
  parts.reporter.total = static_cast<std::uint64_t>(made_status.st_size);
  // The creation's mode went through the umask (or the folder's default
  // ACL); the source's is wanted. Most often nothing changes, and a change
  // of nothing is still a logged transaction on xfs and ext4.
  if ((made_status.st_mode & 07777) != mode)
    (void)calls.fchmod(made.fd(), mode);
  const struct timespec times[2] = {{0, UTIME_OMIT}, source_status.st_mtim};
  (void)calls.futimens(made.fd(), times);
  if (!options.ahead) return {};
  // Made ahead, a copy that will replace is readied for its rename, and a
  // file with a temporary name is closed (a flush, where the file system is
  // far away), all on the thread that made it: the naming thread's part is
  // only the naming itself. So is the data's flush, where each file pays
  // its own.
  if (options.flush != PrepareOptions::Flush::kNothing)
    error = made.FlushData();
  if (error == 0 && parts.check.exists) error = made.ReadyToReplace();
  if (error == 0) error = made.CloseNamed();
  if (error != 0) return Win32FromErrno(error);
  return {};
}

// What a preparation came to: its answer, and the copy made when it was
// made (also when it then failed, for the copy to discard).
struct Preparation {
  Preparation() = default;
  // Stopped before anything was made.
  Preparation(Win32Result stopped, Prepared came_to = Prepared::kMade)
      : answer(stopped), prepared(came_to) {}

  Win32Result answer;
  Prepared prepared = Prepared::kMade;
  std::unique_ptr<PreparedCopy::Parts> parts;
};

// The source opened, the target looked at, the new file filled.
Preparation Prepare(const std::string& source, const std::string& target,
                    const PrepareOptions& options) {
  if (target.empty()) return {Win32Refusal(win32_error::kPathNotFound)};
  const SystemCalls& calls = ActiveSystemCalls();
  std::string folder = FolderOf(target);
  OpenedSource opened = OpenSource(calls, source, folder, options);
  if (!opened.answer.Succeeded() || opened.prepared != Prepared::kMade)
    return {opened.answer, opened.prepared};

  Descriptor held;
  struct stat own;
  TargetCheck check;
  if (options.look_at_target) {
    check = CheckTarget(target, opened.status, options.fail_if_exists,
                        options.ahead ? &held : nullptr, &own);
    if (!check.refusal.Succeeded()) return {check.refusal};
  }

  if (!options.ahead) LookForLeftovers(folder);
  Preparation made;
  made.parts = std::make_unique<PreparedCopy::Parts>(calls, std::move(folder),
                                                     options, opened.status);
  PreparedCopy::Parts& parts = *made.parts;
  parts.check = check;
  if (options.flush != PrepareOptions::Flush::kNothing)
    parts.made.FlushBeforeNaming();
  if (held.get() >= 0) {
    parts.held = std::move(held);
    parts.held_status = own;
  }
  made.answer = FillNewFile(calls, target, options, opened.in.get(), parts);
  return made;
}

// The options with a copy's flush decided: as a copy of its own, by what
// its target's file system and the durability setting ask.
PrepareOptions Resolved(const PrepareOptions& options,
                        const std::string& target) {
  if (options.flush != PrepareOptions::Flush::kAsAlone) return options;
  return options.Flushing(DataFlushInto(FolderOf(target)) == DataFlush::kNone
                              ? PrepareOptions::Flush::kNothing
                              : PrepareOptions::Flush::kDataAndFolder);
}

}  // namespace

Win32Result PrepareCopy(const std::string& source, const std::string& target,
                        const PrepareOptions& options, PreparedCopy* copy) {
  Preparation preparation = Prepare(source, target, Resolved(options, target));
  copy->parts_ = std::move(preparation.parts);
  const Win32Result answer = preparation.answer;
  Prepared prepared = preparation.prepared;
  // A hidden source that cannot be copied (unreadable, say) is no failure
  // either: a listing that had read its marks would have passed it over.
  if (!answer.Succeeded() &&
      PassesOverLooked(options.when, [&](std::uint32_t* attributes) {
        return QueryAttributesAt(source, attributes);
      }))
    prepared = Prepared::kPassedOver;
  if (prepared != Prepared::kMade) {
    *copy = PreparedCopy();
    copy->passed_over_ = prepared == Prepared::kPassedOver;
    copy->waits_for_its_turn_ = prepared == Prepared::kWaitsForItsTurn;
    return {};
  }
  return answer;
}

bool NameAhead(PreparedCopy& copy, const std::string& target,
               bool* found_existing) {
  if (copy.passed_over_) return true;
  if (copy.waits_for_its_turn_) return false;
  PreparedCopy::Parts& parts = *copy.parts_;
  if (!parts.check.exists) {
    // Not looked at ahead, or absent then: the link tells.
    const int error = parts.made.Keep(target, false);
    if (error != EEXIST) return error == 0;
    *found_existing = true;
  }
  // What decides must hold at the naming: an existing file that nothing
  // refuses, and the same file that was held open when it was looked at
  // ahead (held, it cannot have been given again to another entry since,
  // so the same number means the same file).
  struct stat own;
  const TargetCheck now =
      CheckTarget(target, parts.source_status, false, nullptr, &own);
  if (!now.refusal.Succeeded() || !now.exists) return false;
  if (parts.held.get() >= 0 && !SameFile(own, parts.held_status)) return false;
  return parts.made.Keep(target, true) == 0;
}

PrepareOptions PrepareOptions::Alone(bool fail_if_exists,
                                     CopyProgress* progress) {
  PrepareOptions options;
  options.fail_if_exists = fail_if_exists;
  options.progress = progress;
  return options;
}

PrepareOptions PrepareOptions::InBatch(CopyWhen when, TargetRefusals* refusals,
                                       BatchFolders* folders) {
  // A batch replaces an existing target and tells no progress.
  PrepareOptions options = Alone(false);
  options.when = when;
  options.refusals = refusals;
  options.folders = folders;
  return options;
}

PrepareOptions PrepareOptions::MadeAhead() const {
  PrepareOptions options = *this;
  options.ahead = true;
  return options;
}

PrepareOptions PrepareOptions::Flushing(Flush what) const {
  PrepareOptions options = *this;
  options.flush = what;
  return options;
}

PrepareOptions PrepareOptions::LookingAtTarget(bool look) const {
  PrepareOptions options = *this;
  options.look_at_target = look;
  return options;
}

Win32Result CopyPath(const std::string& source, const std::string& target,
                     bool fail_if_exists, CopyProgress* progress,
                     struct stat* made_status) {
  return CopyPath(source, target,
                  PrepareOptions::Alone(fail_if_exists, progress), made_status);
}

Win32Result CopyPath(const std::string& source, const std::string& target,
                     const PrepareOptions& asked, struct stat* made_status) {
  const PrepareOptions options = Resolved(asked, target);
  const bool fail_if_exists = options.fail_if_exists;
  CopyProgress* const progress = options.progress;
  PreparedCopy copy;
  const Win32Result prepared = PrepareCopy(source, target, options, &copy);
  if (!prepared.Succeeded() || copy.passed_over_) return prepared;
  PreparedCopy::Parts& parts = *copy.parts_;
  NewFile& made = parts.made;
  if (made_status != nullptr &&
      ActiveSystemCalls().fstat(made.fd(), made_status) != 0)
    return Win32FromErrno(errno);
  int error = made.Keep(target, parts.check.exists);
  // Made since the check: replaced like any other, unless told not to.
  if (error == EEXIST && !parts.check.exists && !fail_if_exists)
    error = made.Keep(target, true);
  if (error != 0) return OpenFailure(error, fail_if_exists);
  // Named, the copy is on the disk once its name is.
  if (options.flush == PrepareOptions::Flush::kDataAndFolder) {
    error = FlushNames(parts.folder, false);
    if (error != 0) return Win32FromErrno(error);
  }
  // Told once the copy is whole: a stop asked now comes too late for it.
  if (progress != nullptr)
    (void)progress->BytesCopied(parts.reporter.total, parts.reporter.total);
  return {};
}

}  // namespace tw::posix
