// Shared pieces of the layer's implementation; not part of its interface.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "layout/file_system.h"
#include "platform/win32/hooks.h"
#include "platform/win32/types.h"

namespace win32::detail {

// --- Handles -----------------------------------------------------------------
// Every handle of the layer names a shared object in one table, so a handle
// closed on one thread while another uses it keeps the object alive until the
// user lets go, and a stale or made-up handle is refused with ERROR_INVALID_HANDLE.
struct Object {
    virtual ~Object() = default;
};

HANDLE AddHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> HandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

// --- Seams of hooks.h as the implementation reads them ---------------------------
WaitPump CurrentWaitPump();
MessageBoxSink CurrentMessageBoxSink();
std::string ProgramFolderOverride();
std::string WindowsDirectoryOverride();
Launcher CurrentLauncher();
LaunchFailureHandler CurrentLaunchFailureHandler();
bool TakeHeapFailure();  // true when this allocation is to fail
bool TakeVirtualFailure();
bool FixedLocalTime(SYSTEMTIME* time);

// --- Paths and errors ------------------------------------------------------------
// Windows tells a missing file (2) from a missing folder on the way (3).
DWORD PathError(int err, const std::string& nativePath);
bool IsDeviceName(const char* name);  // "\\.\..." or "//./..."
std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);
bool MakeFolders(const std::string& path);

// FILETIME <-> Unix time in 100 ns units since 1601.
constexpr int64_t kFileTimeUnixOffset = 116444736000000000LL;
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace win32::detail

namespace win32::detail {

// --- Ini text shared by the profile functions and the device map ------------------
// The keys and values of one section (names compared without regard to case),
// in file order, values cleaned as the profile functions clean them.
std::vector<std::pair<std::string, std::string>> ReadIniSection(const std::string& path,
                                                                const std::string& section);

// --- Volumes ------------------------------------------------------------------------
struct VolumeInfo {
    int32_t fileSystem = FS_NONE;  // layout::DriveLetterFileSystem
    std::string label;             // UTF-8
    DWORD serial = 0;
};
// Reads the volume at the start of the open descriptor; false when it is no FAT or NTFS.
bool ReadVolumeInfo(int fd, VolumeInfo* info);

}  // namespace win32::detail
