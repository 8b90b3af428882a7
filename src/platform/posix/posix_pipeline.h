// The batches whose copies are made ahead, and how many threads they take.
#pragma once

#include <memory>
#include <string>

#include "platform/copy_batch.h"
#include "platform/posix/posix_text.h"

namespace tw::posix {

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

}  // namespace tw::posix
