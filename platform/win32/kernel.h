// Kernel services of the Windows layer: files, the command line, the working
// directory, waits and beeps, the module handle. Backed by POSIX and the
// sound server.
#pragma once

#include "platform/win32/types.h"

// CreateFileA access, sharing, disposition and attribute values.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
// Writing at the end of the file only, each write placed there whole (O_APPEND), as
// Windows does for a handle with this right and without FILE_WRITE_DATA.
#define FILE_APPEND_DATA 0x00000004u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// GetLastError values the layer sets.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// Opens or creates a file with open(2). The sharing flags are accepted and not
// enforced (POSIX has no sharing modes). Anything but a regular file is refused
// (ERROR_ACCESS_DENIED): directories, as Windows refuses them without backup
// semantics, and FIFOs and devices, which could hold the open or a read for
// good; the open never blocks. A new file gets mode 0644 at most, whatever the
// umask; CREATE_ALWAYS makes a file that its group or others may write anew
// (removed, then created) instead of truncating it. Returns
// INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Reads up to bytesToRead bytes at the current position; fewer at the end of the
// file (none past it), which is still a success. Overlapped I/O is not supported.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped);
// Closes a handle returned by CreateFileA. Unknown handles give FALSE.
BOOL CloseHandle(HANDLE object);
// Puts the file's data on the disk (fsync(2)).
BOOL FlushFileBuffers(HANDLE file);
// Ends the file at the current position (after the bytes read or written).
BOOL SetEndOfFile(HANDLE file);
// MoveFileExA flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
// Renames a file (rename(2), so within one file system; the other flags of
// Windows are not supported). Without MOVEFILE_REPLACE_EXISTING an existing
// target fails with ERROR_ALREADY_EXISTS. MOVEFILE_WRITE_THROUGH returns once
// the rename is on the disk: the target's folder is flushed (fsync(2)).
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
BOOL DeleteFileA(LPCSTR fileName);
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
// SetFilePointer move methods.
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
// Moves the position of reads (and of writes but appending ones) by a distance from the
// method's origin (lseek(2)); *distanceHigh, when given, holds the high 32 bits of the
// distance and gets those of the new position. The new position's low 32 bits, or
// INVALID_SET_FILE_POINTER with the error set.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
// The file's size: the low 32 bits returned, the high ones in *fileSizeHigh when given.
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
// Makes a folder (mkdir(2)) with mode 0755 at most, whatever the umask. The security
// attributes are not supported (null). ERROR_ALREADY_EXISTS when the name is taken,
// ERROR_PATH_NOT_FOUND when the folder above does not exist.
BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES* security);
DWORD GetLastError();
void SetLastError(DWORD error);

// The command line as the Windows shell forms it: the program's full path in
// double quotes, then the arguments separated by blanks, those with blanks or
// quotes in them (and empty ones) quoted as CommandLineToArgvW reads them
// back: a quote inside as \", the backslashes before a quote doubled. The
// path is the one the program was started under (argv[0]) when that is
// absolute, as Windows keeps what the starter wrote, else the file the
// process runs (/proc/self/exe): a launcher can so start an installed program
// as if it lay in a folder of the user's own. The path separator on this
// platform is '/'.
LPSTR GetCommandLineA();
BOOL SetCurrentDirectoryA(LPCSTR pathName);
// The absolute form of a path, relative ones taken from the current
// directory, "." and ".." resolved. The length written (without the
// terminator), the size needed when the buffer is too small, 0 on failure.
// filePart, when given, points at the name after the last '/'.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
void Sleep(DWORD milliseconds);
// Sounds a tone of the given frequency for the given time and returns when it
// has played: through the sound server when one answers, else as the X bell
// (whose pitch the X server decides) followed by a wait of the same length.
BOOL Beep(DWORD frequency, DWORD duration);

// The process's own module handle for a null name; other names are not
// supported (null).
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Tests: every Beep call is reported here (before the tone sounds) while an
// observer is set; nullptr removes it.
using BeepObserver = void (*)(DWORD frequency, DWORD duration);
void SetBeepObserver(BeepObserver observer);
