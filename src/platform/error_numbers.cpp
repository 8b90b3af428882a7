/*
 * Translates error numbers by searching a compile-time table for the first row open to that
 * direction, with a fixed fallback when none fits.
 */
#include "platform/error_numbers.h"

#include "platform/error_table.h"
#include "platform/platform.h"

namespace tw {
namespace {

// The table without its errno column, which this side never reads.
struct NumbersRow {
  Win32Error win32;
  RuntimeError runtime;
  error_table::LookedUpBy by;
};

#define TW_NUMBERS_ROW(host_errno, win32, runtime, by) \
  {win32_error::win32, runtime_error::runtime, error_table::by},
constexpr NumbersRow kRows[] = {TW_ERROR_TABLE(TW_NUMBERS_ROW)};
#undef TW_NUMBERS_ROW

}  // namespace

Win32Error Win32FromRuntime(RuntimeError error) {
  // No row holds kNone, so without this test success would turn into kGeneralFailure.
  if (error == runtime_error::kNone) return win32_error::kNone;
  // kNoEntry skips the kFileNotFound row, which is not looked up by runtime number, and gives
  // kPathNotFound.
  const NumbersRow* row = error_table::FirstRow(kRows, error_table::kByRuntime,
                                                &NumbersRow::runtime, error);
  return row != nullptr ? row->win32 : win32_error::kGeneralFailure;
}

RuntimeError RuntimeFromWin32OfDeletion(Win32Error error) {
  if (error == win32_error::kNone) return runtime_error::kNone;
  // kInvalidName likewise passes its kInvalid row and answers kNoEntry from the deletion row.
  const NumbersRow* row = error_table::FirstRow(
      kRows, error_table::kByWin32OfDeletion, &NumbersRow::win32, error);
  return row != nullptr ? row->runtime : runtime_error::kInvalid;
}

SystemError RuntimeResult::Cause() const {
  return {Win32FromRuntime(error), native};
}

}  // namespace tw
