// The texts the library's boxes must show, as GBK bytes, written out here
// apart from the library so that the tests check them independently.
#pragma once

namespace tw_test {

inline constexpr char kCaption[] = "\xcc\xe1\xca\xbe\xd0\xc5\xcf\xa2";
inline constexpr char kPathMissing[] =
    "\xb8\xc3\xc2\xb7\xbe\xb6\xb2\xbb\xb4\xe6\xd4\xda";
inline constexpr char kFileMissing[] =
    "\xb8\xc3\xce\xc4\xbc\xfe\xb2\xbb\xb4\xe6\xd4\xda";
inline constexpr char kSourceNotFound[] =
    "\xd4\xb4\xce\xc4\xbc\xfe\xc3\xbb\xd3\xd0\xd5\xd2\xb5\xbd";
inline constexpr char kTargetDenied[] =
    "\xc4\xbf\xb1\xea\xce\xc4\xbc\xfe\xb2\xbb\xc4\xdc\xbd\xf8\xc8\xeb";

}  // namespace tw_test
