// The one seam between the portable core and the operating system.
//
// The core never includes an OS header: every file call, directory search,
// status query and message box goes through the active Platform. Each
// backend (win32/, posix/) implements it; tests wrap the active one to
// inject failures, record calls and answer boxes.
//
// Each answer carries the system's own error beside its number
// (Win32Result, RuntimeResult, SearchStart; see system_error.h), so that
// nothing of a failure is kept anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace tw {

// File attribute bits, Win32 numbering.
namespace attribute {
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kReparsePoint = 0x400;
}  // namespace attribute

// Message box styles and answers, Win32 numbering.
namespace box {
constexpr unsigned kOkCancel = 1;  // MB_OKCANCEL
constexpr unsigned kYesNo = 4;     // MB_YESNO
constexpr int kNoBox = 0;          // the box could not be shown
constexpr int kOk = 1;             // IDOK
constexpr int kCancel = 2;         // IDCANCEL
constexpr int kYes = 6;            // IDYES
constexpr int kNo = 7;             // IDNO
}  // namespace box

// How the status query ended. A raised query tells nothing of the entry:
// the existence checks take it as no entry, but the move, which takes a
// missing target as gone meanwhile (it says so and moves again), gives up
// on a raised one without a notice.
enum class StatusQuery { kFound, kNotFound, kRaised };

// Whether a search may enter a folder that is itself a link. The tree
// deletion refuses, so that it never walks out of the tree it deletes.
enum class LinkPolicy { kFollow, kRefuseLink };

// How much of each entry a search reads. kFull gives every attribute, as
// FindFirstFileA does. With kKinds a backend that would pay a call per entry
// for the marks a file keeps beside its kind (the read-only bit, the hidden
// and system marks) may leave them unread for plain files and folders,
// saying so in the entry; a name that hides the entry still shows. The
// folder copy lists this way: each copy checks its source's marks when it
// opens the source (CopyWhen::kIfVisible).
enum class SearchDetail { kFull, kKinds };

// One entry of a directory search, as the backend found it.
struct FoundEntry {
  // The bytes of the entry's name; the enumerator copies them at once.
  const char* name = nullptr;
  std::size_t name_length = 0;
  std::uint32_t attributes = 0;
  // The entry's file id where the backend knows one (0 where not): handed
  // back with the entry, it tells the entry from another that took its name
  // since it was listed.
  std::uint64_t id = 0;
  // Listed with SearchDetail::kKinds and its marks left unread: of the
  // attributes only the kind (kDirectory) and a hiding name are known, and
  // the id is 0.
  bool marks_unread = false;
};

// An open directory search; only the backend that opened it looks inside.
// A search that refuses links holds its folder open for as long as it runs.
class SearchHandle {
 public:
  virtual ~SearchHandle() = default;
};

// An entry that an open search listed, named the way the calls on it take
// it: the search, which holds the searched folder open, and the entry's name
// in that folder, one path component that the caller has checked. `path`
// spells the same entry as the searched folder, a backslash and the name;
// backends work out their answers' errors from it, and the test seam records
// it, but no backend reaches the entry through it.
struct ListedEntry {
  SearchHandle* search;
  const char* name;
  const char* path;
  std::uint64_t id;  // as FoundEntry gave it
};

// How path texts are read: which bytes open a double-byte character of the
// ANSI code page, and which bytes separate path components.
class TextRules {
 public:
  virtual ~TextRules() = default;
  virtual bool IsLeadByte(unsigned char byte) const = 0;
  virtual bool IsSeparator(char byte) const = 0;
};

// The width of the character that starts at `position`: 2 for a lead byte
// that has a trail byte behind it, else 1. A lead byte that is the text's
// last byte counts as a character of its own, so that no walk over a text
// reads past its end.
inline std::size_t CharacterWidth(std::string_view text, std::size_t position,
                                  const TextRules& rules) {
  const bool lead =
      rules.IsLeadByte(static_cast<unsigned char>(text[position]));
  return lead && position + 1 < text.size() ? 2 : 1;
}

// How a directory search began: the open search, or null with the cause of
// its finding nothing (ERROR_FILE_NOT_FOUND for a folder that holds no
// match, as FindFirstFileA has it).
struct SearchStart {
  SearchHandle* search = nullptr;
  SystemError cause;
};

// Which of a failed copy's two paths its cause is about, as cp tells it.
enum class CopySide {
  kUnknown,           // both, or the copy's data (a full disk, an I/O error)
  kSourceMissing,     // the source is not there (or its folder is not)
  kSourceUnreadable,  // the source is there but cannot be read
  kSourceIsFolder,    // the source is a folder
  kTarget,            // the target cannot be made or replaced
  kSameFile,          // the target is the source under another spelling
};

// Told of a copy's bytes as they go, when a caller asks for it; answering
// false stops the copy, which then fails with ERROR_REQUEST_ABORTED and
// leaves nothing of itself, as CopyFileEx does on PROGRESS_CANCEL.
class CopyProgress {
 public:
  virtual ~CopyProgress() = default;
  virtual bool BytesCopied(std::uint64_t done, std::uint64_t total) = 0;
};

// Whether a copy is made whatever its source's marks, or only when the
// source is not hidden: a hidden source is passed over, with nothing made
// and no failure, as a folder copy passes over hidden files.
enum class CopyWhen { kAlways, kIfVisible };

// Hidden files are passed over: the folder copy and the subfolder move pass
// over the hidden entries they list, and a copy made only when its source is
// visible passes over a source whose marks turn out hidden. Whether an entry
// of these attributes is passed over is decided here, for all of them.
constexpr bool PassedOverAsHidden(std::uint32_t attributes) {
  return (attributes & attribute::kHidden) != 0;
}

// Whether a copy made `when` passes over a source of these attributes.
constexpr bool PassesOver(CopyWhen when, std::uint32_t attributes) {
  return when == CopyWhen::kIfVisible && PassedOverAsHidden(attributes);
}

// The same by what look(&attributes), a QueryAttributes of the source,
// finds: not looked at for a copy made always, and false when the source
// cannot be examined, so that its copy fails as it would.
template <typename Look>
bool PassesOverLooked(CopyWhen when, const Look& look) {
  if (when == CopyWhen::kAlways) return false;
  std::uint32_t attributes = 0;
  return look(&attributes) == StatusQuery::kFound &&
         PassesOver(when, attributes);
}

// A batch of copies, each made as CopyFileA(source, target, false) makes
// one, told in order and named in the same order. A backend may make the
// copies ahead of their naming, on threads of its own while the batch
// lives; each target gets its name only when the calling thread asks, so
// that targets appear one after another as told and a later one never
// before an earlier one. The batch holds the copies told and not yet named,
// never more than its window: a backend that makes them ahead keeps one
// slot for each.
class CopyBatch {
 public:
  struct Copy {
    std::string source;
    std::string target;
    CopyWhen when;
  };

  // Discards every copy told and not yet named: nothing of it appears.
  // Any thread the batch started has ended when this returns.
  virtual ~CopyBatch() = default;
  // How many copies may wait for their naming at once; at least 1.
  virtual std::size_t Window() const = 0;
  // Whether Window() copies wait: the oldest is to be named before the
  // next is told.
  bool Full() const { return Waiting() >= Window(); }
  // How many copies are told and not yet named.
  std::size_t Waiting() const { return waiting_.size(); }
  // Tells the next copy of the batch; the texts are copied at once. A full
  // batch refuses it and answers false: nothing of it is kept.
  bool Tell(const char* source, const char* target, CopyWhen when);
  // Gives the oldest told copy its name and answers as CopyFileA answers;
  // a copy passed over (CopyWhen::kIfVisible) answers kNone. With no copy
  // waiting it names nothing and answers kInvalidParameter.
  Win32Result NameNext();
  // The copy that NameNext named last, whose answer it gave.
  const Copy& Named() const { return named_; }
  // Puts every copy named so far on the disk with its name, where the
  // backend flushes copies at all, so that a power cut after it loses none
  // of them; answers as a copy that failed would. Asked once the last copy
  // is named, before the call answers; a batch that ends without it (a
  // copy failed) keeps what it named all the same.
  virtual Win32Result Settle() { return {}; }

 protected:
  // The backend's part of Tell, with the copy now waiting (the newest).
  virtual void Begin(const Copy& copy) = 0;
  // The backend's part of NameNext: makes and names the oldest copy told.
  virtual Win32Result Make(const Copy& oldest) = 0;

 private:
  std::deque<Copy> waiting_;
  Copy named_{};
};

// A notice's caption and text as the library holds them (GBK), and what
// each means in English.
struct NoticeTexts {
  const char* caption;
  const char* text;
  const char* caption_meaning;
  const char* text_meaning;
};

// What became of a line for the log: written, not written (a full disk, a
// folder that may not be written), or refused for what the path names.
enum class LogAppend { kWritten, kFailed, kRefused };

class Platform : public TextRules {
 public:
  // Win32 family (Win32Result).
  virtual Win32Result Copy(const char* existing, const char* target,
                           bool fail_if_exists) = 0;
  virtual Win32Result Move(const char* existing, const char* target) = 0;
  virtual Win32Result RemoveFile(const char* path) = 0;
  virtual Win32Result RemoveFolder(const char* path) = 0;

  // Runtime family (RuntimeResult).
  virtual RuntimeResult MakeDirectory(const char* path) = 0;
  virtual RuntimeResult Unlink(const char* path) = 0;
  virtual RuntimeResult RemoveEmptyDirectory(const char* path) = 0;
  // Gives the owner write permission (_chmod with _S_IWRITE); callers never
  // look at the answer, but tests do.
  virtual RuntimeResult MakeWritable(const char* path) = 0;

  // The attributes of the entry the path names, following a link.
  virtual StatusQuery QueryAttributes(const char* path,
                                      std::uint32_t* attributes) = 0;

  // A search for the entries matching the last component of pattern.
  // FindFirst answers no search, with its cause, when nothing matches (or,
  // with kRefuseLink, when the folder searched is a link) and fills *entry
  // otherwise; FindNext answers false at the end. The entry's name stays
  // valid until the next call on the same handle.
  virtual SearchStart StartSearch(const char* pattern, FoundEntry* entry,
                                  LinkPolicy links, SearchDetail detail) = 0;
  virtual bool NextEntry(SearchHandle* search, FoundEntry* entry) = 0;
  virtual void EndSearch(SearchHandle* search) = 0;

  // The tree deletion's calls on the entries of an open search: each acts on
  // the entry in the folder that search holds open, never by its path, so a
  // folder swapped for a link since it was opened cannot redirect them. Each
  // answers as its path-taking twin above (DeleteFileA, RemoveDirectoryA,
  // Unlink, MakeWritable, and FindFirst refusing links); the search must be
  // one that refused links.
  virtual Win32Result RemoveListedFile(const ListedEntry& entry) = 0;
  virtual Win32Result RemoveListedFolder(const ListedEntry& entry) = 0;
  virtual RuntimeResult UnlinkListed(const ListedEntry& entry) = 0;
  virtual RuntimeResult MakeListedWritable(const ListedEntry& entry) = 0;
  // A search of the listed folder, which is opened without following a link
  // and refused (no search) when it is one; pattern is the folder's path, a
  // backslash and the mask.
  virtual SearchStart StartSearchIn(const ListedEntry& folder,
                                    const char* pattern, FoundEntry* entry) = 0;

  // A modal box with no owner window; answers the button, or box::kNoBox.
  virtual int ShowBox(const char* text, const char* caption,
                      unsigned style) = 0;
  // The box of one of the library's notices: MessageBoxA with the GBK
  // texts, unless the box is drawn in a charset that cannot show them (the
  // terminal prompt under LC_ALL=C), which shows their English meanings.
  virtual int NoticeBox(const NoticeTexts& texts, unsigned style) {
    return ShowBox(texts.text, texts.caption, style);
  }
  // Whether a box shown unasked can be answered: on Windows always (a
  // host's boxes are its user's); natively only when stdin and stderr are
  // both terminals, so that a script, a pipe or a job never waits on a
  // prompt that nobody sees.
  virtual bool SomeoneCanAnswer() = 0;

  // CopyFileA telling `progress` of the bytes as they go. Asked only while a
  // host wants progress, so that CopyFileA keeps its fastest path; a backend
  // without a way to tell answers as CopyFileA does.
  virtual Win32Result CopyReporting(const char* existing, const char* target,
                                    bool fail_if_exists,
                                    CopyProgress& progress) {
    (void)progress;
    return Copy(existing, target, fail_if_exists);
  }

  // A batch of copies (see CopyBatch). The default makes each copy through
  // this platform's CopyFileA when it is named, one after another, so that
  // a platform standing in front of another sees every copy.
  virtual std::unique_ptr<CopyBatch> BeginCopyBatch();

  // ---- Telling why -------------------------------------------------------
  // The answer of a refusal with no system call behind it (a rule of the
  // library's own, or a fault a test injects), with the native error that
  // fits its number: ENOSPC for ERROR_DISK_FULL natively, the number itself
  // on Windows.
  virtual Win32Result Win32Refusal(std::uint32_t error) = 0;
  virtual RuntimeResult RuntimeRefusal(int error) = 0;
  // Which side a copy of source onto target that failed with `cause` failed
  // on, looked at once the copy has failed; the paths are spelled as
  // SystemPath spells them. Asked only to word the failure: a backend that
  // cannot tell answers kUnknown.
  virtual CopySide SideOfCopyFailure(const char* source, const char* target,
                                     const SystemError& cause) {
    (void)source;
    (void)target;
    (void)cause;
    return CopySide::kUnknown;
  }
  // The system's own sentence for a native error, in the locale's charset.
  virtual std::string SystemMessage(int native) = 0;
  // A path as the OS is given it (slashes natively).
  virtual std::string SystemPath(const char* path) = 0;
  // Whether an empty folder text names a folder. On Windows it does, and
  // hosts rely on it: a search of "\\*.*" and a join to "\\name" reach
  // the current drive's root. On POSIX every call refuses the empty text
  // (ENOENT), and the same joins would reach the root folder "/".
  virtual bool EmptyFolderTextNamesAFolder() const = 0;
  // The calling thread's error slot as it stands: errno natively,
  // GetLastError() on Windows.
  virtual int ReadErrorSlot() = 0;
  // Leaves the calling thread's error slot as an export leaves it on
  // return: the cause after a failure; after a success ERROR_SUCCESS on
  // Windows and, natively, `found` (what ReadErrorSlot said when the export
  // began), as POSIX functions leave errno.
  virtual void SetErrorSlot(bool failed, const SystemError& cause,
                            int found) = 0;

  // ---- The process around the calls ----------------------------------------
  // An environment variable's value; empty when unset.
  virtual std::string Environment(const char* name) = 0;
  // GBK text in the charset the locale (or the console) shows.
  virtual std::string LocaleText(const char* gbk) = 0;
  // Whether that charset has every character of the GBK text.
  virtual bool LocaleShows(const char* gbk) = 0;
  // Writes text to the process's standard error, whole or not at all.
  virtual void WriteStandardError(const std::string& text) = 0;
  // Appends one line to the file at path in a single write, opening it for
  // appending. Only a regular file is written: a link at the path's last
  // component, a pipe, a device or a folder is refused without waiting on
  // it, so that whoever may make such a name cannot hang the caller or point
  // its lines at another file.
  virtual LogAppend AppendLine(const std::string& path,
                               const std::string& line) = 0;
  // "2026-01-02T03:04:05.678Z pid=1 tid=2": when and where a line is made.
  virtual std::string Stamp() = 0;
};

// PassesOverLooked of the source at path, as the platform looks at it.
bool PassesOverSource(Platform& platform, CopyWhen when, const char* path);

// The platform that every call of the core goes through.
Platform& ActivePlatform();

// Makes `replacement` the active platform and answers the previous one; null
// restores the native backend. Tests use it to interpose a decorator; it is
// not meant to change while calls are running.
Platform* SetActivePlatform(Platform* replacement);

// The backend this build was made with.
Platform& NativePlatform();

}  // namespace tw
