// The test seam as most tests take it: a fault-injecting file system and a
// scripted user, both writing one record of calls, so that a test reads the
// boxes among the copies, moves and deletions around them. While it lives
// both are the library's active ones; the process stays the native one
// (process_stand_in.h stands in for it where a test asks).
#pragma once

#include "support/call_record.h"
#include "support/fault_file_system.h"
#include "support/scripted_user.h"

namespace tw_test {

class FaultPlatform : public CallRecord,
                      public FaultFileSystem,
                      public ScriptedUser {
 public:
  FaultPlatform()
      : FaultFileSystem(static_cast<CallRecord&>(*this)),
        ScriptedUser(static_cast<CallRecord&>(*this)) {}
};

}  // namespace tw_test
