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
        if (f.Source != source || size == 0) continue;
        uint64_t end = offset + size;
        if (offset < f.EndByte && end > f.FirstByte) {
            *error = f.Error;
            return true;
        }
    }
    return false;
}

// The win32 layer reads at the handle's one position, so the move and the
// read are made under one lock.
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
        if (offset > static_cast<uint64_t>(INT64_MAX)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        std::lock_guard<std::mutex> hold(lock_);
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) return false;
        DWORD n = 0;
        if (!ReadFile(handle_, buffer, size, &n, nullptr)) return false;
        *got = n;
        return true;
    }

private:
    HANDLE handle_;
    std::string source_;
    std::mutex lock_;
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
