// A Win32 console program, run under the same Wine as the program under test, that prints
// as JSON the handles and memory held by the process behind one of its top-level windows.
//
//   win32_process_usage XID
//
// XID is the X window that Wine made for the top-level window. The figures are read once
// the window's thread has answered a message, so between two drops: the process's handles,
// and its memory counters (private bytes, pagefile use, working set and its peak).
//
// Wine answers GetProcessHandleCount with 0 for another process, so the handles are also
// counted in the system's handle list, whose entries each name their owner.
#include "win32_x11_window.h"

#include <windows.h>

#include <psapi.h>
#include <stdio.h>
#include <winternl.h>

#include <vector>

enum : int {
    RESPONSE_TIMEOUT_MS = 10000,
};

const NTSTATUS STATUS_OK = 0;
const NTSTATUS STATUS_LENGTH_MISMATCH = NTSTATUS(0xC0000004);
const ULONG FIRST_HANDLE_LIST_SIZE = 64 * 1024;
const ULONG LARGEST_HANDLE_LIST_SIZE = 64 * 1024 * 1024;

// The entries of the system's handle list that `processId` owns, or -1 if it cannot be read.
static long CountListedHandles(DWORD processId) {
    for (ULONG size = FIRST_HANDLE_LIST_SIZE; size <= LARGEST_HANDLE_LIST_SIZE; size *= 2) {
        std::vector<ULONGLONG> buffer(size / sizeof(ULONGLONG));
        SYSTEM_HANDLE_INFORMATION* list = reinterpret_cast<SYSTEM_HANDLE_INFORMATION*>(&buffer[0]);
        ULONG needed = 0;
        NTSTATUS status = NtQuerySystemInformation(SystemHandleInformation, list, size, &needed);
        if (status == STATUS_LENGTH_MISMATCH) {
            continue;
        }
        if (status != STATUS_OK) {
            return -1;
        }
        long count = 0;
        for (ULONG i = 0; i < list->Count; ++i) {
            count += list->Handle[i].OwnerPid == processId;
        }
        return count;
    }
    return -1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: win32_process_usage XID\n");
        return 2;
    }
    HWND window = FindWineX11Window("win32_process_usage", argv[1]);
    if (!window) {
        return 1;
    }
    DWORD_PTR ignored = 0;
    LRESULT responding =
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, RESPONSE_TIMEOUT_MS, &ignored);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process) {
        fprintf(stderr, "win32_process_usage: cannot open process %lu: error %lu\n",
                static_cast<unsigned long>(processId), static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    DWORD handles = 0;
    BOOL counted = GetProcessHandleCount(process, &handles);
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    BOOL measured = GetProcessMemoryInfo(
        process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
    DWORD error = GetLastError();
    CloseHandle(process);
    long listed = CountListedHandles(processId);
    if (!counted || !measured || listed < 0) {
        fprintf(stderr, "win32_process_usage: cannot read process %lu: error %lu\n",
                static_cast<unsigned long>(processId), static_cast<unsigned long>(error));
        return 1;
    }
    printf("{\"responding\": %d, \"process_id\": %lu,\n", responding != 0,
           static_cast<unsigned long>(processId));
    printf(" \"handle_count\": %lu, \"listed_handles\": %ld,\n",
           static_cast<unsigned long>(handles), listed);
    printf(" \"private_usage\": %lu, \"pagefile_usage\": %lu,\n",
           static_cast<unsigned long>(memory.PrivateUsage),
           static_cast<unsigned long>(memory.PagefileUsage));
    printf(" \"working_set\": %lu, \"peak_working_set\": %lu}\n",
           static_cast<unsigned long>(memory.WorkingSetSize),
           static_cast<unsigned long>(memory.PeakWorkingSetSize));
    return 0;
}
