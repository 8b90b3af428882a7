// The fixed texts the library puts before the user, and the two boxes that
// show them. The texts are GBK (code page 936) bytes, passed to the box
// exactly as they stand: never formatted, joined or translated.
#pragma once

#include "platform/system_error.h"

namespace tw {

extern const char STR_CAPTION[];           // 提示信息
extern const char STR_PATH_MISSING[];      // 该路径不存在
extern const char STR_FILE_MISSING[];      // 该文件不存在
extern const char STR_SOURCE_NOT_FOUND[];  // 源文件没有找到
extern const char STR_TARGET_DENIED[];     // 目标文件不能进入
extern const char
    STR_CONFIRM_READONLY_DELETE[];  // 此文件为只读文件，确认删除？
extern const char STR_ASK_DELETE_READONLY_FILE[];  // 是否删除只读文件？
extern const char STR_ASK_DELETE_READONLY_FOLDER[];  // 是否删除只读文件夹？

// An OK/Cancel box; the answer informs nothing and is dropped.
void ShowNotice(const char* text);

// The notice of a failed copy or move, by the Win32 error it met: the
// source missing (2) or the target refused (5); every other cause is silent.
void ShowCopyOrMoveNotice(Win32Error error);

// A Yes/No box; true only for Yes, so a box that failed to appear counts as
// No and leaves the read-only entry in place.
bool AskYesNo(const char* text);

}  // namespace tw
