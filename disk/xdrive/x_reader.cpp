/*
 * Wraps a win32 handle as a positioned X_SourceReader and keeps one mutex-guarded, process-wide
 * fault list for all such readers. Each ReadAt checks the list before it touches the handle. A
 * read that overlaps a fault of the same source fails with that fault's error and reads nothing;
 * any other read goes through the handle.
 */
#include "disk/xdrive/x_reader.h"

#include <cstdint>
#include <mutex>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace ZEMTA {

namespace {

std::mutex g_faultLock;
std::vector<X_ReadFault> g_faults;

bool Faulted(const std::string& source, uint64_t offset, uint32_t size, DWORD* error) {
    std::lock_guard<std::mutex> hold(g_faultLock);
    for (const auto& f : g_faults) {
        // Faults match only by exact source string, and a zero-size read matches none.
        if (f.Source != source || size == 0) continue;
        uint64_t end = offset + size;
        // The ranges are half-open: a 512-byte read at 1024 ends at 1536, so it hits a fault
        // [1500, 2000) but not one at [1536, 2000).
        if (offset < f.EndByte && end > f.FirstByte) {
            *error = f.Error;
            return true;
        }
    }
    return false;
}

// Positioned reads of the win32 layer share no file position, so threads
// read one handle at once without a lock.
class HandleReader : public X_SourceReader {
public:
    HandleReader(HANDLE handle, std::string source) : handle_(handle), source_(std::move(source)) {}

    bool ReadAt(uint64_t offset, void* buffer, uint32_t size, uint32_t* got) override {
        *got = 0;
        DWORD fault = 0;
        if (Faulted(source_, offset, size, &fault)) {
            SetLastError(fault);
            return false;
        }
        DWORD n = 0;
        BOOL ok = win32::ReadFileAt(handle_, offset, buffer, size, &n);
        *got = ok ? n : 0;
        return ok != FALSE;
    }

private:
    HANDLE handle_;
    std::string source_;
};

}  // namespace

std::shared_ptr<X_SourceReader> MakeHandleReader(HANDLE handle, const std::string& source) {
    return std::make_shared<HandleReader>(handle, source);
}

void SetReadFaults(std::vector<X_ReadFault> faults) {
    std::lock_guard<std::mutex> hold(g_faultLock);
    g_faults = std::move(faults);
}

}  // namespace ZEMTA
