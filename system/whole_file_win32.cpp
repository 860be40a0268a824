// Whole-file reading and writing over Windows file handles.
#include "whole_file.h"

#include "load_buffer.h"
#include "replay_format.h"

#include <windows.h>

int LoadWholeFile(const char* path, uint8_t** buffer, uint32_t* length) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // Only the low 32 bits of the size count.
    DWORD size = GetFileSize(file, nullptr);
    uint8_t* bytes = NewLoadBuffer(size);
    if (!bytes) {
        CloseHandle(file);
        return 0;
    }
    // Asking for the whole buffer, not the size, reads to the end of the file.
    DWORD read = 0;
    ReadFile(file, bytes, size + LOAD_TAIL_SIZE, &read, nullptr);
    CloseHandle(file);
    // A file that grew since its size was taken must not eat into the zero tail.
    *buffer = bytes;
    *length = read < size ? read : size;
    return 1;
}

uint32_t SaveWholeFile(const char* path, const void* bytes, uint32_t length) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD written = 0;
    WriteFile(file, bytes, length, &written, nullptr);
    FlushFileBuffers(file);
    CloseHandle(file);
    return written;
}
