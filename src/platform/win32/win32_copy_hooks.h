// What a test may set of a copy beyond the system's calls (which it swaps
// in win32_system_calls.h): the point a copy tells as it passes each step,
// and how its temporary is filled.
#pragma once

namespace tw::win32 {

// The points a copy passes, in this order; a test stops or kills a copy at
// one of them. kChunkWritten comes after every chunk of data written.
enum class CopyStep {
  kTemporaryMade,
  kChunkWritten,
  kDataWritten,
  kAttributesSet,
  kReplaced,
};

// How a temporary gets the source's content.
enum class FillWay {
  // The system's own copy makes the temporary from the source
  // (CopyFileExW, failing if the name is taken): it keeps what CopyFileA
  // keeps of a file on Windows (named streams, Zone.Identifier among them,
  // extended attributes, the encrypted state, sparse and compressed files)
  // and lets a file system or a server copy the data itself (block
  // cloning, a copy within one network share).
  kSystemCopy,
  // A new file of the copy's own, written from the source chunk by chunk
  // through WriteFile. Wine keeps none of the above, and there the loop
  // costs less than its CopyFileExW, which asks the mount manager, another
  // process, for the volume of each file.
  kLoop,
};

// `reached` is told each step as a copy passes it (null: nobody listens);
// `fill` says how the temporary is filled.
struct CopyHooks {
  void (*reached)(CopyStep);
  FillWay fill;
};

// The copy's own: nobody listens, and the fill is kSystemCopy on Windows
// and kLoop under Wine.
const CopyHooks& DefaultCopyHooks();
// The hooks copies use now.
CopyHooks& ActiveCopyHooks();

// Tells the active hooks that a copy passed the step.
void Reach(CopyStep step);

}  // namespace tw::win32
