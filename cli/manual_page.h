// The manual page of the command, pelmora(1), in roff.
#pragma once

#include <string>

std::string ManualPage();
