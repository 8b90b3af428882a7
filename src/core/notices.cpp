#include "core/notices.h"

#include <cstring>
#include <string>

#include "core/export_call.h"
#include "core/failure.h"
#include "core/host_hooks.h"
#include "core/log_line.h"
#include "platform/platform.h"

namespace tw {

// Written as escapes so that the bytes do not depend on the encoding that an
// editor or compiler assumes for this file.
const char STR_CAPTION[] = "\xcc\xe1\xca\xbe\xd0\xc5\xcf\xa2";
const char STR_PATH_MISSING[] =
    "\xb8\xc3\xc2\xb7\xbe\xb6\xb2\xbb\xb4\xe6\xd4\xda";
const char STR_FILE_MISSING[] =
    "\xb8\xc3\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda";
const char STR_SOURCE_NOT_FOUND[] =
    "\xd4\xb4\xce\xc4\xbc\xfe\xc3\xbb\xd3\xd0\xd5\xd2\xb5\xbd";
const char STR_TARGET_DENIED[] =
    "\xc4\xbf\xb1\xea\xce\xc4\xbc\xfe\xb2\xbb\xc4\xdc\xbd\xf8\xc8\xeb";
const char STR_CONFIRM_READONLY_DELETE[] =
    "\xb4\xcb\xce\xc4\xbc\xfe\xce\xaa\xd6\xbb\xb6\xc1\xce\xc4\xbc\xfe"
    "\xa3\xac\xc8\xb7\xc8\xcf\xc9\xbe\xb3\xfd\xa3\xbf";
const char STR_ASK_DELETE_READONLY_FILE[] =
    "\xca\xc7\xb7\xf1\xc9\xbe\xb3\xfd\xd6\xbb\xb6\xc1\xce\xc4\xbc\xfe\xa3\xbf";
const char STR_ASK_DELETE_READONLY_FOLDER[] =
    "\xca\xc7\xb7\xf1\xc9\xbe\xb3\xfd\xd6\xbb\xb6\xc1\xce\xc4\xbc\xfe\xbc\xd0"
    "\xa3\xbf";

namespace {

// What each text means, as the user guide gives it: shown in its place
// where the locale's charset cannot show Chinese (LC_ALL=C). The box's own
// texts, the log and a handler keep the GBK bytes.
struct Meaning {
  const char* text;
  const char* english;
};

const Meaning kMeanings[] = {
    {STR_CAPTION, "information"},
    {STR_PATH_MISSING, "the path does not exist"},
    {STR_FILE_MISSING, "the file does not exist"},
    {STR_SOURCE_NOT_FOUND, "source file not found"},
    {STR_TARGET_DENIED, "the target file cannot be entered"},
    {STR_CONFIRM_READONLY_DELETE,
     "this file is read-only; confirm the deletion?"},
    {STR_ASK_DELETE_READONLY_FILE, "delete the read-only file?"},
    {STR_ASK_DELETE_READONLY_FOLDER, "delete the read-only folder?"},
};

const char* MeaningOf(const char* text) {
  for (const Meaning& meaning : kMeanings)
    if (std::strcmp(meaning.text, text) == 0) return meaning.english;
  return nullptr;
}

// The text as a line on stderr shows it: in the locale's charset, or its
// meaning where that charset lacks a character of it.
std::string StandardErrorText(Process& process, const char* text,
                              const std::string& in_locale) {
  const char* meaning = MeaningOf(text);
  return meaning != nullptr && !process.LocaleShows(text) ? meaning : in_locale;
}

const char* ButtonName(int answer) {
  switch (answer) {
    case box::kOk:
      return "OK";
    case box::kCancel:
      return "Cancel";
    case box::kYes:
      return "Yes";
    case box::kNo:
      return "No";
    default:
      return "none";
  }
}

// Shows a notice or a question the way the host or the environment asks
// and answers its button. Without a box the answer is the one that forces
// and deletes nothing: OK for a notice, No for a question.
int Show(const char* text, unsigned style) {
  Process& process = ActiveProcess();
  User& user = ActiveUser();
  ExportCall* call = CurrentExportCall();
  NoticeMode mode =
      call != nullptr ? call->notice_mode() : ProcessNoticeMode(process);
  if (mode == NoticeMode::kBoxWhenAnswerable)
    mode =
        user.SomeoneCanAnswer() ? NoticeMode::kBox : NoticeMode::kStandardError;
  const int quiet = style == box::kYesNo ? box::kNo : box::kOk;
  const char* shown = "box";
  int answer = box::kNoBox;
  const std::string caption_locale = process.LocaleText(STR_CAPTION);
  const std::string text_locale = process.LocaleText(text);
  RecordNotice(text, MeaningOf(text));
  if (AskNoticeHook({STR_CAPTION, text, caption_locale.c_str(),
                     text_locale.c_str(), style},
                    &answer)) {
    shown = "handler";
  } else if (mode == NoticeMode::kBox) {
    answer = user.NoticeBox(
        {STR_CAPTION, text, MeaningOf(STR_CAPTION), MeaningOf(text)}, style);
  } else {
    if (mode == NoticeMode::kStandardError) {
      process.WriteStandardError(
          "[" + StandardErrorText(process, STR_CAPTION, caption_locale) + "] " +
          StandardErrorText(process, text, text_locale) + "\n");
      shown = "stderr";
    } else {
      shown = "none";
    }
    answer = quiet;
  }
  if (call != nullptr) {
    call->Log(NoticeLineText({call->export_name(), style, STR_CAPTION, text,
                              shown, ButtonName(answer)}));
  }
  return answer;
}

}  // namespace

void ShowNotice(const char* text) { Show(text, box::kOkCancel); }

void ShowCopyOrMoveNotice(Win32Error error) {
  if (error == win32_error::kFileNotFound) ShowNotice(STR_SOURCE_NOT_FOUND);
  if (error == win32_error::kAccessDenied) ShowNotice(STR_TARGET_DENIED);
}

bool AskYesNo(const char* text) { return Show(text, box::kYesNo) == box::kYes; }

}  // namespace tw
