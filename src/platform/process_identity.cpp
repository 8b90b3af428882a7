/*
 * Turns identity texts into numbers and judges whether a temporary's maker is gone.
 */
#include "platform/process_identity.h"

namespace tw {

std::uint64_t NumberOfText(std::string_view text) {
  std::uint64_t number = 0xcbf29ce484222325ull;
  for (const char c : text)
    number = (number ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return number;
}

bool MakerHasEnded(const ProcessIdentity& maker) {
  const MachineIdentity here = ThisMachine();
  if (maker.on.machine != here.machine) return false;
  // A different boot settles it without asking about the id.
  return maker.on.boot != here.boot || ProcessIsGone(maker);
}

}  // namespace tw
