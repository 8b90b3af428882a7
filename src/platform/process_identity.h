// Which machine, boot and process this is, and whether the process that
// made a temporary (temporary_name.h) has certainly ended: what a sweep asks
// before it removes what another process left behind.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw {

// The machine a process runs on, and natively its boot, as numbers made of
// what names them (NumberOfText): on Windows the installation's MachineGuid
// (every Wine prefix draws its own), natively the machine id and the boot id
// the kernel draws at each boot. Windows tells a process's start as a time
// of day, which no later boot gives again, so its boot is 0 there.
struct MachineIdentity {
  std::uint64_t machine = 0;
  std::uint64_t boot = 0;
};

// Each backend's, read once.
MachineIdentity ThisMachine();

// A 64-bit number of a text (FNV-1a): a machine's or a boot's.
std::uint64_t NumberOfText(std::string_view text);

// A process for as long as it runs: its id, and when it started, in the
// backend's own units (0 when the system does not tell), on a machine and
// boot (this one's unless a name says another's).
struct ProcessIdentity {
  std::uint32_t id = 0;
  std::uint64_t start = 0;
  MachineIdentity on = ThisMachine();
};

// What each backend tells of its processes: this one, and whether the
// process that made a temporary has certainly ended (its id is free, or
// held by a process that started at another time). Any doubt, such as a
// process that may not be asked, counts as running.
ProcessIdentity ThisProcess();
bool ProcessIsGone(const ProcessIdentity& maker);

// The sweep's rule, for both backends: the maker of a temporary has
// certainly ended when it ran on this machine, and either in an earlier boot
// or ProcessIsGone says so. Another machine's maker may be running.
bool MakerHasEnded(const ProcessIdentity& maker);

}  // namespace tw
