// The names of the temporaries a copy writes beside its target before the
// target takes the new content. Both backends use this one spelling, so that
// a copy can tell a temporary that a killed process left behind (its maker
// is gone) from one that a running copy is still writing, and from a file
// of the user's that merely looks like one:
//
//   .tarnwick-<machine, 16 hex>-<boot, 16 hex>-<process id, decimal>-
//   <process start, 16 hex>-<unique, 16 hex>.tmp
//
// The process's start (its creation time, as the system tells it) stands
// beside its id because ids are given again: a later process with the same
// id, such as the first process of every Wine session, is not the maker.
// Both mean something only on the machine, and natively the boot, that gave
// them: a folder may be shared by two machines (a network folder; two Wine
// prefixes, which are two machines to Windows programs), and a process of
// the other machine can be asked nothing here. So the name says which
// machine and boot made it (ThisMachine), and the sweep removes only a
// temporary of its own machine whose maker has certainly ended.
// The unique part is 64 bits at their full length, so that no name a user
// types or a program makes by chance is taken for a temporary.
//
// The leading dot hides it from POSIX listings; the Win32 backend also gives
// it the hidden attribute.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process_identity.h"

namespace tw {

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

}  // namespace tw
