// How many files the process may have open at once.
#pragma once

#include <stddef.h>

// Raises the soft limit on open files towards the hard one, up to `wanted`; gives the limit.
size_t RaiseOpenFileLimit(size_t wanted);
