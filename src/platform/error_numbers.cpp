#include "platform/error_numbers.h"

#include "platform/error_table.h"
#include "platform/platform.h"

namespace tw {
namespace {

// The table without its errno column, which this side never reads.
struct NumbersRow {
  std::uint32_t win32;
  int runtime;
  error_table::LookedUpBy by;
};

#define TW_NUMBERS_ROW(host_errno, win32, runtime, by) \
  {win32_error::win32, runtime_error::runtime, error_table::by},
constexpr NumbersRow kRows[] = {TW_ERROR_TABLE(TW_NUMBERS_ROW)};
#undef TW_NUMBERS_ROW

}  // namespace

std::uint32_t Win32FromRuntime(int runtime_error) {
  if (runtime_error == runtime_error::kNone) return win32_error::kNone;
  const NumbersRow* row = error_table::FirstRow(
      kRows, error_table::kByRuntime, &NumbersRow::runtime, runtime_error);
  return row != nullptr ? row->win32 : win32_error::kGeneralFailure;
}

SystemError RuntimeResult::Cause() const {
  return {Win32FromRuntime(error), native};
}

}  // namespace tw
