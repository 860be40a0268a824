// The dialog's conversion in a test, its message box a stand-in that counts.
#pragma once

#include <string>

// Converts the replay at `path` as the dialog does; gives how many times the unpacking
// failure was shown.
int ConvertAndCountFailures(const std::string& path);
