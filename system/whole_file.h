// Whole-file reading and writing: each call opens, transfers and closes its file.
#pragma once

#include <stdint.h>

// Reads the file at `path` into a new load buffer (load_buffer.h). Gives 1 with the buffer
// and the number of file bytes read (never more than the file's size), or 0 when the file
// cannot be opened or no buffer can be had; the outputs are then left alone.
int LoadWholeFile(const char* path, uint8_t** buffer, uint32_t* length);

// Creates or replaces the file at `path` with `length` bytes. Gives the number of bytes
// written, or 0 when the file cannot be created.
uint32_t SaveWholeFile(const char* path, const void* bytes, uint32_t length);
