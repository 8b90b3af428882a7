// How a copy's new file is made before it takes the target's name, on each
// file system.
#pragma once

namespace tw::posix {

// How a copy's new file is made before it takes the target's name.
enum class NewFileWay {
  kUnnamed,        // open's O_TMPFILE, linked under the target's name
  kBeside,         // under a temporary name in the target's folder
  kInBatchFolder,  // under a temporary name in a folder of the batch's own
  kBySystem,       // for ForceNewFileWay: the file system's type decides
};

// The way that is fastest for a new target, or one replacing an existing
// file, on a file system of this type (statfs's f_type). Each way keeps
// every promise; where the file system refuses one, the next way is taken.
NewFileWay NewFileWayFor(long file_system_type, bool replacing);

// Makes NewFileWayFor answer `way` whatever the file system, so that tests
// hold each way to the same promises on each file system they can mount;
// kBySystem puts the choice back. A copy of its own, outside a batch, takes
// kBeside for kInBatchFolder. Not meant to change while a copy runs.
void ForceNewFileWay(NewFileWay way);

}  // namespace tw::posix
