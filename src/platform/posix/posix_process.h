// The process around the calls, as the POSIX backend tells it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/process.h"
#include "platform/temporary_name.h"

namespace tw::posix {

std::string Environment(const char* name);
void WriteStandardError(const std::string& text);
LogAppend AppendLine(const std::string& path, const std::string& line);
std::string Stamp();
// Process pid as temporary names tell it (temporary_name.h): its start is
// the start time /proc gives, in clock ticks since boot, or 0 unknown.
ProcessIdentity IdentityOf(pid_t pid);

}  // namespace tw::posix
