// JSON values from byte strings: strings from UTF-8, and paths as text or base64.
#pragma once

#include <string>

// Whether `text` is well-formed UTF-8 throughout: no overlong forms, no surrogates, nothing
// past U+10FFFF, no sequence cut short.
bool IsUtf8(const std::string& text);

// Appends `text` as a JSON string. A byte that is not part of well-formed UTF-8 becomes
// U+FFFD; quotes, backslashes and control characters are escaped.
void AppendJsonString(const std::string& text, std::string* out);

// Appends the base64 of `bytes` (the standard alphabet, with '=' padding).
void AppendBase64(const std::string& bytes, std::string* out);

// Appends a path as {"text":"..."} when it is UTF-8 and {"bytes":"<base64>"} when it is not.
void AppendJsonPath(const std::string& path, std::string* out);
