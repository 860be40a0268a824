// A Win32 console program that holds a file open with no sharing, as another program busy
// with it would, until its standard input ends.
//
//   win32_hold_file PATH
//
// PATH is a Windows path. Prints "held" once the file is open, and exits 0 after closing
// it; exits 1 when the file cannot be opened.
#include <windows.h>

#include <stdio.h>

enum : int {
    DRAIN_SIZE = 256,
};

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: win32_hold_file PATH\n");
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "win32_hold_file: cannot open %s: error %lu\n", argv[1],
                static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    char drained[DRAIN_SIZE];
    while (fread(drained, 1, sizeof drained, stdin) > 0) {
    }
    CloseHandle(file);
    return 0;
}
