// The pieces of the POSIX backend that its own files share and its tests
// reach: none of this is seen by the core, which knows only platform.h.
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_system_calls.h"
#include "platform/temporary_name.h"

// The system calls that glibc declares only from a version on.
#if defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 27))
#define TARNWICK_HAVE_COPY_FILE_RANGE 1
#endif
#if defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
#define TARNWICK_HAVE_RENAMEAT2 1
#endif

namespace tw::posix {

// ---- Descriptors by name ----------------------------------------------------

// The folder in /proc whose entries name this process's open descriptors:
// each reaches the very file its descriptor holds, even one opened for its
// path alone or made without a name.
inline constexpr char kProcessFds[] = "/proc/self/fd";

// The entry in kProcessFds of descriptor fd.
inline std::string DescriptorPath(int fd) {
  return std::string(kProcessFds) + "/" + std::to_string(fd);
}

// ---- Text -----------------------------------------------------------------

// True for the charsets whose bytes follow code page 936's double-byte rules
// (GBK, GB18030, GB2312/EUC-CN, CP936), whatever their spelling.
bool IsGbkFamily(std::string_view charset);

// The codeset part of a locale name: the text after '.' and before '@';
// empty when the name has none.
std::string CodesetOfLocaleName(std::string_view locale_name);

// The LC_CTYPE charset that the given environment values select, taken in
// the order setlocale(LC_CTYPE, "") takes them; null or empty values are
// unset. When the selected locale is not installed, its name still tells.
std::string DetectCharset(const char* lc_all, const char* lc_ctype,
                          const char* lang);

// DetectCharset of this process's environment, worked out once.
const std::string& ProcessCharset();

// Both slashes separate; lead bytes are GBK's when double_byte is set.
class ByteRules final : public TextRules {
 public:
  explicit ByteRules(bool double_byte) : double_byte_(double_byte) {}
  bool IsLeadByte(unsigned char byte) const override {
    return double_byte_ && byte >= 0x81 && byte <= 0xFE;
  }
  bool IsSeparator(char byte) const override {
    return byte == '\\' || byte == '/';
  }

 private:
  bool double_byte_;
};

// The rules of ProcessCharset().
const ByteRules& ProcessRules();

// The path with every separating backslash turned into a slash; the trail
// byte of a double-byte character stays as it is even when it is 0x5C.
std::string ToPosixPath(std::string_view path, const TextRules& rules);

// Whether name matches a FindFirstFile pattern: '*' any run, '?' any one
// character, bytes compared exactly, and a '.' followed only by '*'s may
// match the end of the name, so "*.*" takes names without a dot too.
bool MatchesPattern(std::string_view name, std::string_view pattern,
                    const TextRules& rules);

// The name after the last slash of a POSIX path, trailing slashes ignored.
std::string_view LastComponent(std::string_view posix_path);

// The folder a POSIX path names its entry in, trailing slashes ignored: "."
// for a bare name, "/" for an entry of the root.
std::string FolderOf(std::string_view posix_path);

// ---- Attributes and hidden marks ------------------------------------------

// One extended-attribute call that fills a buffer (getxattr, flistxattr
// and their kin, as fetch(buffer, size)) into *value, from its present
// size; when that is too small (ERANGE), asked again at the size the
// system then names. Answers the length, or -1 with errno.
template <typename Fetch>
ssize_t FetchGrowing(std::string* value, const Fetch& fetch) {
  ssize_t size = fetch(value->data(), value->size());
  if (size >= 0 || errno != ERANGE) return size;
  size = fetch(nullptr, 0);
  if (size <= 0) return size;
  value->resize(static_cast<std::size_t>(size));
  return fetch(value->data(), value->size());
}

// The attribute number held in a user.DOSATTRIB value ("0x22"), 0 when the
// value does not start with one.
std::uint32_t ParseDosAttributes(std::string_view value);

// The hidden and system marks (user.DOSATTRIB) of an open file.
std::uint32_t DosMarksOfOpenFile(int fd);

// Whether two statuses are of one file: the same device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

// Hidden by its name alone, as Wine has it: a leading dot, "." and ".." apart.
bool NameIsHidden(std::string_view name);

// The Win32 attributes of the entry at posix_path named name, whose own
// status (not following a link) is own. The DOSATTRIB mark is read from the
// link's target when follow_mark is set, else from the entry itself.
std::uint32_t AttributesOf(const std::string& posix_path, std::string_view name,
                           const struct stat& own, bool follow_mark);

// QueryAttributes on a POSIX path, following a link.
StatusQuery QueryAttributesAt(const std::string& posix_path,
                              std::uint32_t* attributes);

// ---- Where a call lands ---------------------------------------------------

// A folder descriptor and a name in it. A call on a path goes through the
// current folder; a call on an entry of an open search goes through the
// folder that search opened, never through the path again, so that a folder
// swapped for a link in the meantime cannot redirect the deletions of a
// tree walk out of the tree.
struct Located {
  int folder;  // AT_FDCWD for a path
  std::string name;
};

// A path, through the current folder.
Located AtPath(std::string posix_path);

// An entry of an open search, in the folder that search opened.
Located InSearch(const ListedEntry& entry);

// _chmod(_S_IWRITE) on a path, following a link, and on a located entry,
// which is held while its mode changes and refused when it is a link.
RuntimeResult MakeWritablePath(const std::string& posix_path);
RuntimeResult MakeWritableAt(const Located& at);

// ---- Removal --------------------------------------------------------------

// How the removal of one entry ended: 0, or the errno value that stopped it.
// by_rule marks a refusal of Windows' rules rather than of the system's own
// call: EACCES for the entry's kind or its read-only mark, ENOTDIR for a
// folder's removal of what is no folder (nor a link to one).
struct Removal {
  int error = 0;
  bool by_rule = false;
};

// The removal of a file (DeleteFileA, _unlink) and of an empty folder
// (RemoveDirectoryA, _rmdir), in the errno numbering; each family's call
// maps the one outcome to its own numbers.
Removal RemoveFileAt(const Located& at);
Removal RemoveFolderAt(const Located& at);

// ---- Directory search -----------------------------------------------------

// FindFirst, FindFirstIn, FindNext and FindClose of platform.h, on texts
// already turned into POSIX paths; posix_folder is the listed folder's.
SearchStart StartSearchAt(const std::string& posix_pattern, FoundEntry* entry,
                          LinkPolicy links, SearchDetail detail,
                          const TextRules& rules);
SearchStart StartSearchInListed(const ListedEntry& folder,
                                const std::string& posix_folder,
                                const std::string& posix_pattern,
                                FoundEntry* entry, const TextRules& rules);
bool NextEntryOf(SearchHandle* search, FoundEntry* entry,
                 const TextRules& rules);
void CloseSearch(SearchHandle* search);

// ---- Move -----------------------------------------------------------------

// MoveFileA on POSIX paths.
Win32Result MovePath(const std::string& from, const std::string& to);

// ---- Errors ---------------------------------------------------------------

// Each answer carries the host errno value behind it (error_table.h maps
// the numbers).

// The Win32 error that stands for a host errno value.
Win32Result Win32FromErrno(int error);

// The Win32 error for a failed call on posix_path: a missing entry is
// ERROR_FILE_NOT_FOUND when its folder exists, else ERROR_PATH_NOT_FOUND.
Win32Result Win32Failure(int error, const std::string& posix_path);

// The msvcrt errno value that stands for a host errno value.
RuntimeResult RuntimeFromErrno(int error);

// A refusal by the backend's own rule, answered `answer`, with the errno
// that tells why.
Win32Result Refused(int error, std::uint32_t answer);

// An answer with no errno behind it, with the errno that fits its number
// (Platform::Win32Refusal and RuntimeRefusal).
Win32Result Win32Refusal(std::uint32_t error);
RuntimeResult RuntimeRefusal(int error);

// A search that found nothing because of `error` (0 when the folder just
// held no match).
SearchStart NothingFound(int error);

// The side a copy of source onto target (POSIX paths) that failed with the
// errno value `cause` failed on.
CopySide SideOfCopyFailure(const std::string& source, const std::string& target,
                           int cause);

// strerror in the charset and language of the environment's locale.
std::string SystemMessage(int error);

// ---- Process --------------------------------------------------------------

std::string Environment(const char* name);
void WriteStandardError(const std::string& text);
LogAppend AppendLine(const std::string& path, const std::string& line);
std::string Stamp();
// Process pid as temporary names tell it (temporary_name.h): its start is
// the start time /proc gives, in clock ticks since boot, or 0 unknown.
ProcessIdentity IdentityOf(pid_t pid);

// ---- Copy -----------------------------------------------------------------

// What the file systems of a batch's targets have refused, by the device
// of the target's folder, kept for the rest of the batch: a target far
// away (a network share, a FUSE mount) pays a round trip for every call,
// so each refusal is asked once, not again for every file. Shared by the
// batch's threads.
class TargetRefusals {
 public:
  enum Refusal : unsigned {
    kUnnamedFiles = 1,     // open's O_TMPFILE
    kNoReplaceRename = 2,  // renameat2's RENAME_NOREPLACE
  };

  // Whether anything was refused at all, which costs no lock: only then
  // is a folder's device worth finding out.
  bool Any() const { return any_.load(std::memory_order_acquire); }
  bool Refuses(dev_t device, Refusal refusal) const;
  void Note(dev_t device, Refusal refusal);

 private:
  struct Refused {
    dev_t device;
    unsigned refusals;
  };
  mutable std::mutex mutex_;
  std::vector<Refused> refused_;
  std::atomic<bool> any_{false};
};

// How a copy is made: made by the named constructors below, each for one
// kind of caller, so that no caller spells the options out by position.
// The folders of a batch's own for its new files (posix_batch_folders.h).
class BatchFolders;

struct PrepareOptions {
  // A copy of its own, as CopyFileA makes it.
  static PrepareOptions Alone(bool fail_if_exists,
                              CopyProgress* progress = nullptr);
  // A copy of a batch, made at its naming on the calling thread; the batch
  // never fails on an existing target.
  static PrepareOptions InBatch(CopyWhen when, TargetRefusals* refusals,
                                BatchFolders* folders = nullptr);
  // The same copy made ahead of its naming instead.
  PrepareOptions MadeAhead() const;
  // The same copy with its target looked at first or not.
  PrepareOptions LookingAtTarget(bool look) const;

  bool fail_if_exists = false;
  CopyProgress* progress = nullptr;
  // Made on a thread of its own ahead of its naming: the leftovers beside
  // the target are the naming thread's to look for, an existing target is
  // held open from its check to the naming, and a replacing copy's data is
  // sent on its way at once.
  bool ahead = false;
  // Whether the target is looked at (and, existing, checked; ahead, held)
  // before the content is made. Else the link that names the copy tells
  // whether it exists, and NameAhead checks it then: a look by another
  // thread than the naming one waits on the same folder's lock as the
  // naming, and the look at an absent target is a call of its own.
  bool look_at_target = true;
  // Only if visible, a source that is hidden is passed over (PassesOver):
  // its marks are read from the open source, and a source that cannot be
  // copied is passed over all the same when it turns out hidden.
  CopyWhen when = CopyWhen::kAlways;
  // The batch's memory of what the targets' file systems refused; without
  // one, each copy asks again.
  TargetRefusals* refusals = nullptr;
  // The batch's own folders for new files; without them, a new file is
  // made unnamed where the file system allows.
  BatchFolders* folders = nullptr;
  // What is put on the disk so that the copy survives a power cut
  // (posix_flush.h): the new file's data before its naming and, for a copy
  // of its own, the target's folder after it; by default, whatever the
  // target's file system and the durability setting ask for a copy of its
  // own. A batch gives the folder's flush, once for all its copies, and
  // may give the data's, for a run of copies made ahead at once.
  enum class Flush { kAsAlone, kNothing, kData, kDataAndFolder };
  Flush flush = Flush::kAsAlone;
  // The same copy with this flush.
  PrepareOptions Flushing(Flush what) const;
};

// CopyFileA on POSIX paths; with progress, the data goes in pieces, each
// told to it. When made is given and the copy succeeds, it holds the status
// of the file made, for a caller that may have to remove it again (a move
// whose source cannot be removed).
Win32Result CopyPath(const std::string& source, const std::string& target,
                     bool fail_if_exists, CopyProgress* progress = nullptr,
                     struct stat* made = nullptr);
// The same with options of a copy made at its turn that looks at its
// target first (Alone or InBatch, as they are made).
Win32Result CopyPath(const std::string& source, const std::string& target,
                     const PrepareOptions& options,
                     struct stat* made = nullptr);

// A copy made but for its name: the new file whole, with the source's
// mode, last-write time and user attributes, and what the look at the
// target found. Discarded unnamed, it leaves nothing behind.
class PreparedCopy {
 public:
  PreparedCopy();
  ~PreparedCopy();
  PreparedCopy(PreparedCopy&&) noexcept;
  PreparedCopy& operator=(PreparedCopy&&) noexcept;

  struct Parts;

  // Made ahead, nothing was made: the source is to be read at its turn,
  // after the copies before it are named (see PrepareCopy).
  bool WaitsForItsTurn() const { return waits_for_its_turn_; }

 private:
  friend Win32Result PrepareCopy(const std::string&, const std::string&,
                                 const PrepareOptions&, PreparedCopy*);
  friend bool NameAhead(PreparedCopy&, const std::string&, bool*);
  friend Win32Result CopyPath(const std::string&, const std::string&,
                              const PrepareOptions&, struct stat*);
  // What was made and not named goes when the copy ends or is replaced:
  // a discarded copy leaves nothing behind.
  void DiscardUnnamed();

  std::unique_ptr<Parts> parts_;
  bool passed_over_ = false;  // a hidden source, asked for if visible
  bool waits_for_its_turn_ = false;
};

// CopyFile up to the naming; answers as CopyFile answers, kNone for a
// source passed over (then nothing is made and NameAhead names nothing).
// Made ahead, a source whose name is in the target's folder or that is
// reached through a link is not read at all: it answers kNone and the copy
// waits for its turn, since a copy before it in the batch may replace what
// its path leads to.
Win32Result PrepareCopy(const std::string& source, const std::string& target,
                        const PrepareOptions& options, PreparedCopy* copy);

// Names a prepared copy, when what decides still holds at the naming: the
// target absent, or an existing file that nothing refuses (the same one,
// when it was held). False, with nothing named, when the copy has to be
// made again from the start; true, naming nothing, for one passed over.
// found_existing is set when the target turned out to exist though it was not
// looked at, or absent, ahead.
bool NameAhead(PreparedCopy& copy, const std::string& target,
               bool* found_existing);

// The folder a copy onto target looks in for leftovers (see below).
void LookForLeftoversBeside(const std::string& target);

// Writes all of data, going on after short writes and interruptions;
// answers 0 or the errno value.
int WriteAll(int fd, const char* data, std::size_t size);

// The source's user.* extended attributes onto the new file: the hidden
// and system marks (user.DOSATTRIB) and what programs keep there of a
// file's own. The other namespaces (ACLs, capabilities, security labels)
// are the target folder's to give, as for any new file. Answers 0 or the
// errno value of a failure that is the copy's (a full disk, an I/O error).
int CopyUserAttributes(int in, int out);

// ---- Copies made ahead ----------------------------------------------------

// How many threads a batch makes its copies ahead on, for the
// TARNWICK_THREADS setting (empty when unset: by_default) on a machine of
// this many cores: none for 0 or 1, never more than the cores less one.
int BatchWorkers(const std::string& setting, unsigned cores,
                 int by_default = 2);
// Whether a TARNWICK_THREADS setting is a count (a whole number, 0 or
// more); any other setting is told once and the default used.
bool ThreadsSettingIsACount(const std::string& setting);

// The threads that suit a batch whose targets are on a file system of this
// type (statfs's f_type), unless TARNWICK_THREADS says otherwise.
int WorkersForFileSystem(long type, bool replacing);

// A batch whose copies are made ahead on threads of its own, as many as the
// setting and the machine allow; with none, each is made at its naming.
std::unique_ptr<CopyBatch> BeginAheadBatch(const ByteRules& rules);

// Whether a copy made ahead must instead be read at its turn. Copies before
// it in the batch replace entries of the target's folder, so a source whose
// name is in that folder, or that is reached through a link at any step of
// its path (a link may lead through such an entry, or be one), may be
// another file at its turn than it is ahead. The source's last step is
// told by its open (opened_through_link); the steps of its folder are
// looked at once for each folder on each thread. Answers true when it
// cannot tell.
bool ReadAtItsTurn(const std::string& source, bool opened_through_link,
                   const std::string& folder);

// ---- Leftovers ------------------------------------------------------------

// Removes from folder the temporaries that a process which has ended left
// there: plain files of this process's user, named as TemporaryName names
// them after a process that ProcessIsGone, and such a process's folders of
// temporaries (TemporaryFolderName) with the temporaries in them. Answers
// how many entries it removed.
int RemoveLeftovers(const std::string& folder);

// RemoveLeftovers, unless this thread did so for folder within the last
// second: the price of one listing is paid once per batch, not per file.
void LookForLeftovers(const std::string& folder);

// ---- Prompt ---------------------------------------------------------------

// GBK text in the given charset; the bytes as they are when the charset is
// GBK's own or cannot be converted to, '?' for a character it lacks (and
// then false in *whole, when given).
std::string ConvertFromGbk(std::string_view text, const std::string& charset,
                           bool* whole = nullptr);

// A notice's box on the controlling terminal, writing in the given charset
// (each text's meaning where the charset cannot show the text), answered
// by one key.
int ShowTerminalBox(const NoticeTexts& texts, unsigned style,
                    const std::string& terminal_charset);

}  // namespace tw::posix
