// How many threads a batch makes its copies ahead on.
#pragma once

#include <string>

namespace tw::posix {

// How many threads a batch makes its copies ahead on, for the
// TARNWICK_THREADS setting (empty when unset: by_default) on a machine of
// this many cores: none for 0 or 1, never more than the cores less one.
int BatchWorkers(const std::string& setting, unsigned cores,
                 int by_default = 2);
// Whether a TARNWICK_THREADS setting is a count (a whole number, 0 or
// more); any other setting is told once and the default used.
bool ThreadsSettingIsACount(const std::string& setting);
// Tells on standard error, once for the process, that a TARNWICK_THREADS
// setting is no count.
void TellUnreadThreads(const std::string& setting);

// The threads that suit a batch whose targets are on a file system of this
// type (statfs's f_type), unless TARNWICK_THREADS says otherwise.
int WorkersForFileSystem(long type, bool replacing);
// The default for a batch whose first target is this, on a file system of
// this type: the batch replaces its targets when that one is there already.
int DefaultWorkersFor(const std::string& first_target, long type);

// The CPUs this process may run on (taskset, cgroup cpusets), which may be
// fewer than the machine has online.
unsigned AllowedCores();

}  // namespace tw::posix
