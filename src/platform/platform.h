// The one seam between the portable core and the operating system, cut by
// role: the file system (file_system.h), the user (user.h) and the process
// (process.h).
//
// The core never includes an OS header: every file call, directory search,
// status query, message box and environment look goes through the active
// role. Each backend (win32/, posix/) implements the three; tests stand one
// of their own in front of the active one to inject failures, record calls
// and answer boxes.
#pragma once

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/user.h"

namespace tw {

// The roles that every call of the core goes through.
FileSystem& ActiveFileSystem();
User& ActiveUser();
Process& ActiveProcess();

// Each makes `replacement` the active one of its role and answers the
// previous one; null restores the native backend's. Tests use them to
// interpose a decorator; they are not meant to change while calls are
// running.
FileSystem* SetActiveFileSystem(FileSystem* replacement);
User* SetActiveUser(User* replacement);
Process* SetActiveProcess(Process* replacement);

// The roles as the backend this build was made with plays them.
FileSystem& NativeFileSystem();
User& NativeUser();
Process& NativeProcess();

}  // namespace tw
