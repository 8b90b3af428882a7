// What the Win32 copy tests and the process they kill agree on: the exit
// codes it ends with and the names of the steps it can be ended at.
#pragma once

#include <cstring>

#include "platform/win32/win32_copy.h"
#include "platform/win32/win32_copy_hooks.h"

// Exit codes of win32_copy_child.
constexpr unsigned kKilled = 77;      // ended itself at the step asked for
constexpr unsigned kCopyEnded = 78;   // the copy ended without the step
constexpr unsigned kCopyFailed = 79;  // a copy of the loop failed
constexpr unsigned kUsage = 2;

struct NamedStep {
  const char* name;
  tw::win32::CopyStep step;
};

inline constexpr NamedStep kNamedSteps[] = {
    {"temporary-made", tw::win32::CopyStep::kTemporaryMade},
    {"chunk-written", tw::win32::CopyStep::kChunkWritten},
    {"data-written", tw::win32::CopyStep::kDataWritten},
    {"attributes-set", tw::win32::CopyStep::kAttributesSet},
    {"replaced", tw::win32::CopyStep::kReplaced},
};

inline const tw::win32::CopyStep* StepNamed(const char* name) {
  for (const NamedStep& named : kNamedSteps)
    if (std::strcmp(named.name, name) == 0) return &named.step;
  return nullptr;
}
