// The names of the temporaries a copy writes beside its target before the
// target takes the new content. Both backends use this one spelling, so that
// a copy can tell a temporary that a killed process left behind (its maker
// is gone) from one that a running copy is still writing, and from a file
// of the user's that merely looks like one:
//
//   .tarnwick-<process id, decimal>-<process start, 16 hex>-<unique, 16
//   hex>.tmp
//
// The process's start (its creation time, as the system tells it) stands
// beside its id because ids are given again: a later process with the same
// id, such as the first process of every Wine session, is not the maker.
// The unique part is 64 bits at their full length, so that no name a user
// types or a program makes by chance is taken for a temporary.
//
// The leading dot hides it from POSIX listings; the Win32 backend also gives
// it the hidden attribute.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// A process for as long as it runs: its id, and when it started, in the
// backend's own units (0 when the system does not tell).
struct ProcessIdentity {
  std::uint32_t id = 0;
  std::uint64_t start = 0;
};

// The name (one path component) of a temporary made by `maker`.
std::string TemporaryName(const ProcessIdentity& maker, std::uint64_t unique);

// A name of `maker`'s that this process has not given before, and that
// another process gives only by a chance of one in 2^64.
std::string FreshTemporaryName(const ProcessIdentity& maker);

// True when `name` is spelled exactly as TemporaryName spells it; *maker
// then holds the process it names.
bool ParseTemporaryName(std::string_view name, ProcessIdentity* maker);

// The same for a folder in which a batch makes its temporaries, spelled
// with ".dir" where a temporary has ".tmp", so that a folder of the user's
// that merely looks like a temporary is never taken for one.
std::string TemporaryFolderName(const ProcessIdentity& maker,
                                std::uint64_t unique);
std::string FreshTemporaryFolderName(const ProcessIdentity& maker);
bool ParseTemporaryFolderName(std::string_view name, ProcessIdentity* maker);

// What each backend tells of its processes: this one, and whether the
// process that made a temporary has certainly ended (its id is free, or
// held by a process that started at another time). Any doubt, such as a
// process that may not be asked, counts as running.
ProcessIdentity ThisProcess();
bool ProcessIsGone(const ProcessIdentity& maker);

}  // namespace tw
