/*
 * Answers each lead-byte question by asking the system's ANSI code page, caching nothing.
 */
#include "platform/win32/win32_ansi_rules.h"

#include <windows.h>

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

bool AnsiRules::IsLeadByte(unsigned char byte) const {
  return ActiveSystemCalls().IsDBCSLeadByte(byte) != 0;
}

}  // namespace tw::win32
