#pragma once
// Starting programs and looking at running ones. A started program gets argv [path], the
// caller's environment unless one is given, and no descriptor of ours (all are opened
// close-on-exec). The snapshot lists the processes whose program file can be read
// (/proc/<pid>/exe); the others (kernel threads, other users' processes) are left out.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/system/LastError.h"
#include "platform/os/system/WinTypes.h"
#include "platform/os/threads/Handle.h"
#include "platform/os/threads/Thread.h"

constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;

struct STARTUPINFOA {
  DWORD cb = sizeof(STARTUPINFOA);
  DWORD dwFlags = 0;
  WORD wShowWindow = 0;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // the process again: there is no separate main-thread object
  DWORD dwProcessId;
  DWORD dwThreadId;
};

struct PROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  std::uintptr_t th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  char szExeFile[MAX_PATH];  // the program file's name, ANSI
};

// Only the application-name form: a command line is refused (ERROR_NOT_SUPPORTED), since
// no caller passes arguments this way. The environment block is "NAME=value\0...\0\0".
BOOL CreateProcessA(const char* applicationName, char* commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    void* environment, const char* currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation);
DWORD GetCurrentProcessId();

// The process id of a process handle; 0 for anything else.
DWORD GetProcessId(HANDLE process);
// STILL_ACTIVE while it runs; FALSE for a process this one did not start.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// INVALID_HANDLE_VALUE when /proc cannot be read.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// dwSize must be set; FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);

// Null when the process is gone or its program file cannot be read.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// The process's program file (module null: the main one) as fs::FromSystemPathExactly holds
// it; answers the characters copied, 0 (and an empty buffer) when it cannot be read, held
// exactly or fitted whole.
DWORD GetModuleFileNameExA(HANDLE process, void* module, char* buffer, DWORD size);

namespace platform {

// A descriptor a started program inherits at its own number, named to it by the environment
// entry "variable=number" (in place of one of that name in ours).
struct InheritedDescriptor {
  int fd = -1;
  const char* variable = nullptr;
};

// Starts the program (ANSI path) with argv [program, arguments...]: each argument reaches it
// as one entry, byte for byte (no command line is built or split), in the folder (null: ours).
// With an inherited descriptor, that one stays open in it. Not waited for; with process the caller
// gets its handle to close, otherwise none is kept (a child nobody waits for is reaped in the
// background). FALSE when it cannot start.
BOOL StartProgram(const char* program, const std::vector<std::string>& arguments,
                  const char* folder, HANDLE* process,
                  const InheritedDescriptor* inherited = nullptr);

}  // namespace platform
