// What the status query tells of an entry: its attribute bits, and how the
// query ended.
#pragma once

#include <cstdint>

namespace tw {

// File attribute bits, Win32 numbering.
namespace attribute {
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kReparsePoint = 0x400;
}  // namespace attribute

// How the status query ended. A raised query tells nothing of the entry:
// the existence checks take it as no entry, but the move, which takes a
// missing target as gone meanwhile (it says so and moves again), gives up
// on a raised one without a notice.
enum class StatusQuery { kFound, kNotFound, kRaised };

}  // namespace tw
