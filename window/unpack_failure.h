// The one message the conversion ever shows: a replay body that cannot be unpacked.
#pragma once

// "文件解压失败" ("unpacking the file failed"), as the code page 936 bytes the
// Windows box is given.
inline constexpr char UNPACK_FAILURE_TEXT_GBK[] =
    "\xCE\xC4\xBC\xFE\xBD\xE2\xD1\xB9\xCA\xA7\xB0\xDC";
// The same text in UTF-8.
inline constexpr char UNPACK_FAILURE_TEXT_UTF8[] = u8"文件解压失败";

// Shows the message and returns once the user has dismissed it.
void ShowUnpackFailure(void);
