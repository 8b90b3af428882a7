// The extended C API of the native library: the thread's last failure, and
// the host's notice and progress handlers. Tarnwick.dll is built without
// this file, so that its export table stays the six operations.
#include "core/export_call.h"
#include "core/failure.h"
#include "core/host_hooks.h"
#include "platform/durability.h"
#include "tarnwick.h"

namespace tw {
namespace {

// Casts the generic pointer back to the type the handler was registered with, which the call
// requires, so this function may be paired only with a TarnwickNoticeHandler. The handler's answer
// is returned untouched.
int AskHost(HostFunction host, void* context, const NoticeQuestion& question) {
  const auto handler = reinterpret_cast<TarnwickNoticeHandler>(host);
  return handler(context, question.caption, question.text,
                 question.caption_locale, question.text_locale, question.style);
}

TarnwickProgress PublicProgress(const ProgressReport& report) {
  return TarnwickProgress{report.source,
                          report.target,
                          report.file_bytes_done,
                          report.file_bytes_total,
                          report.files_done,
                          report.files_total,
                          report.file_finished ? 1 : 0};
}

// The handler's type has no say in the copy: the answer is true whatever it does. The struct it
// receives is a local, so a host must not keep the pointer after returning.
bool TellHost(HostFunction host, void* context, const ProgressReport& report) {
  const auto handler = reinterpret_cast<TarnwickProgressHandler>(host);
  const TarnwickProgress progress = PublicProgress(report);
  handler(context, &progress);
  return true;
}

// Only TARNWICK_PROGRESS_STOP yields false; every other number a handler returns, unknown ones
// included, lets the work go on.
bool TellHostAsking(HostFunction host, void* context,
                    const ProgressReport& report) {
  const auto handler = reinterpret_cast<TarnwickProgressHandlerEx>(host);
  const TarnwickProgress progress = PublicProgress(report);
  return handler(context, &progress) != TARNWICK_PROGRESS_STOP;
}

// The recorded side counts for a copy alone. Creating a folder and searching are always blamed on
// the first path, and other steps on both. So kTarget gives PATH2 after kCopy but PATH after
// kSearch, and a copy whose side is kUnknown falls through to BOTH.
TarnwickSide PublicSide(const Failure& failure) {
  switch (failure.step) {
    case Step::kCopy:
      break;
    case Step::kCreateFolder:
    case Step::kSearch:
      return TARNWICK_SIDE_PATH;
    default:
      return TARNWICK_SIDE_BOTH;
  }
  switch (failure.side) {
    case CopySide::kSourceMissing:
    case CopySide::kSourceUnreadable:
    case CopySide::kSourceIsFolder:
      return TARNWICK_SIDE_PATH;
    case CopySide::kTarget:
      return TARNWICK_SIDE_PATH2;
    case CopySide::kSameFile:
      return TARNWICK_SIDE_SAME_FILE;
    case CopySide::kUnknown:
      break;
  }
  return TARNWICK_SIDE_BOTH;
}

// One per thread, so the pointer given out stays valid after the function returns and no other
// thread overwrites it.
thread_local TarnwickFailure public_failure;

}  // namespace
}  // namespace tw

extern "C" {

// Null when the thread has no failure recorded. The struct is refilled by each call that finds
// one, and its texts point into the failure record itself, which the next export call on this
// thread clears; a host that wants them longer must copy them first.
TARNWICK_API const TarnwickFailure* TarnwickLastFailure(void) {
  const tw::Failure* failure = tw::LastFailure();
  if (failure == nullptr) return nullptr;
  TarnwickFailure& out = tw::public_failure;
  out.export_name = failure->export_name.c_str();
  // The number is carried over as it is, so Step and TarnwickStep must keep the same values in the
  // same order.
  out.step = static_cast<TarnwickStep>(failure->step);
  out.path = failure->path.c_str();
  out.path2 = failure->path2.c_str();
  out.win32_error = ErrorNumber(failure->cause.win32);
  out.native_errno = failure->cause.native;
  out.message = failure->message.c_str();
  out.side = tw::PublicSide(*failure);
  out.notice = failure->notice;
  out.notice_meaning = failure->notice_meaning;
  return &out;
}

TARNWICK_API void TarnwickSetNoticeHandler(TarnwickNoticeHandler handler,
                                           void* context) {
  // Without a release function the context stays the host's own to free.
  TarnwickSetNoticeHandlerEx(handler, context, nullptr);
}

TARNWICK_API void TarnwickSetNoticeHandlerEx(TarnwickNoticeHandler handler,
                                             void* context,
                                             TarnwickRelease release) {
  // A null handler registers a null AskHost with it, while the context and release are still
  // handed on.
  tw::SetNoticeHook(handler != nullptr ? tw::AskHost : nullptr,
                    reinterpret_cast<tw::HostFunction>(handler), context,
                    release);
}

// Null, an empty text and an unknown word all come out as kBoxWhenAnswerable, which is stored as
// no host mode, so TARNWICK_NOTICES decides again. The match is exact: "none" silences notices,
// "None" counts as unknown.
TARNWICK_API void TarnwickSetNoticeMode(const char* mode) {
  const tw::NoticeMode named =
      tw::NoticeModeOf(mode != nullptr ? mode : std::string());
  tw::SetHostNoticeMode(named != tw::NoticeMode::kBoxWhenAnswerable
                            ? std::optional<tw::NoticeMode>(named)
                            : std::nullopt);
}

TARNWICK_API void TarnwickSetDurable(int durable) {
  // Three ways by sign: 0 is off, 1 is on, and -1 gives the choice back to the default.
  tw::ChooseDurability(durable == 0  ? tw::Durability::kOff
                       : durable > 0 ? tw::Durability::kOn
                                     : tw::Durability::kByDefault);
}

TARNWICK_API void TarnwickSetProgressHandler(TarnwickProgressHandler handler,
                                             void* context) {
  // TellHost must go with this handler type and TellHostAsking with the Ex one, as each casts the
  // pointer back to its own signature.
  tw::SetProgressHook(handler != nullptr ? tw::TellHost : nullptr,
                      reinterpret_cast<tw::HostFunction>(handler), context,
                      nullptr);
}

TARNWICK_API void TarnwickSetProgressHandlerEx(
    TarnwickProgressHandlerEx handler, void* context, TarnwickRelease release) {
  tw::SetProgressHook(handler != nullptr ? tw::TellHostAsking : nullptr,
                      reinterpret_cast<tw::HostFunction>(handler), context,
                      release);
}

// The pointer is handed on, not the number it holds now, so the flag must stay alive for as long
// as it is set here.
TARNWICK_API void TarnwickSetStopFlag(const volatile int* flag) {
  tw::SetStopFlag(flag);
}

}  // extern "C"
