// What the POSIX backend flushes so that a copy that answered survives a
// power cut (platform/durability.h), and how, by the target's file system.
#pragma once

#include <string>

namespace tw::posix {

// How the data of a batch's new files reaches the disk before their names.
enum class DataFlush {
  kNone,  // not flushed: durability is off, or the files are in memory
  // one syncfs of the file system for each run of copies made ahead, made
  // before the first of them is named: where the journal commits the lot
  // at once (ext4, xfs, btrfs), far cheaper than a flush per file
  kByRun,
  // an fdatasync of each file on the thread that made it: where syncfs
  // stays in the kernel (a FUSE daemon or a server is never asked) or its
  // cost is unknown
  kEachFile,
};

// The way for a file system of this type (statfs's f_type), with the
// TARNWICK_DURABLE setting and the process's choice taken into account.
DataFlush DataFlushFor(long file_system_type);

// The type of the file system that holds folder (statfs's f_type), 0 where
// it cannot be looked at.
long FileSystemTypeOf(const std::string& folder);

// DataFlushFor the file system of folder; kEachFile where it cannot be
// looked at, so that no copy goes unflushed for want of a look.
DataFlush DataFlushInto(const std::string& folder);

// Whether copies may be flushed at all, before the file system is known:
// unless the process's choice or TARNWICK_DURABLE turned it off.
bool MayFlushCopies();

// Puts the names given in folder on the disk: an fsync of the folder, and
// with its_own_name of the folder above it too, for a folder the call may
// have made itself. Answers 0 or the errno value.
int FlushNames(const std::string& folder, bool its_own_name);

// Puts all of the file system that holds folder on the disk (syncfs).
// Answers 0 or the errno value.
int FlushFileSystemOf(const std::string& folder);

}  // namespace tw::posix
