// The Win32 backend's one boundary between the host's paths and the system:
// every path it is given becomes a wide path here, once, before any file
// call, and every file call it makes is a wide one.
//
// The host's texts are in the system's ANSI code page, the one the ANSI
// calls this backend made before decoded them with: a host on a Chinese
// system passes GBK, one on a Western system 1252, and both reach the files
// they always reached. It is also the code page whose lead bytes the core's
// path arithmetic steps over (IsDBCSLeadByte), so the separators the core
// finds are the ones the system sees. (The library's own texts, the notices,
// are GBK whatever the system: they are decoded as 936 where they are shown.)
//
// The path is made absolute with GetFullPathNameW, which applies the rules
// the ANSI calls applied (the current folder, "." and "..", slashes, a
// trailing dot or space dropped, device names), and when it is MAX_PATH
// characters or longer it is given the "\\?\" prefix, which lifts the
// MAX_PATH limit of every wide call. A shorter path is passed unprefixed, so
// that every path the ANSI calls could take is taken as they took it.
//
// A path holding a listed name's stand-in (win32_listed_names.h) is the one
// exception: the text before the stand-in is made absolute as above, the
// stand-in and what follows it are the exact names, and the path always
// gets the prefix, which keeps the system from changing them.
#pragma once

#include <string>
#include <string_view>

namespace tw::win32 {

// The text decoded from the ANSI code page, as the ANSI calls decode it.
std::wstring FromAnsi(std::string_view text);

// The path as every wide call of the backend takes it.
std::wstring WidePath(const char* path);

// A search pattern: its folder part as WidePath makes it, its last
// component (the mask) left as the host spelled it.
std::wstring WidePattern(const char* pattern);

// A path made from one WidePath gave (its folder and a name of the
// backend's own), prefixed now if it has grown to MAX_PATH or longer.
std::wstring LongForm(std::wstring path);

// A path past MAX_PATH that holds a name longer than any file system takes
// (255 characters) names no file. The ANSI calls refused every path past
// MAX_PATH (206) before the system saw it; the backend refuses these the
// same way, where the system would answer for the name (Wine: 2).
bool NamesNoFile(std::wstring_view path);

// Whether the path, as WidePath made it, names a device rather than a file:
// "\\.\NUL", which is what the path rules make of "NUL", "nul.txt" or
// "X\AUX". Such a target has no folder to hold a temporary beside it.
bool NamesADevice(std::wstring_view path);

// The length of the text before the path's last component, its separator
// included.
std::size_t FolderPartLength(std::wstring_view path);

// One component of a path (a listed name handed back by the core): the
// exact name when it is a stand-in, else the text decoded strictly (empty
// when it is not text of the ANSI code page).
std::wstring WideName(const char* name);

}  // namespace tw::win32
