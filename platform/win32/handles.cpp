#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win32/errors.h"
#include "platform/win32/internal.h"

namespace win32::detail {
namespace {

std::mutex g_tableMutex;
// Values grow and are never reused, so a stale handle never names a newer object.
uintptr_t g_nextValue = 0x100;

std::map<uintptr_t, std::shared_ptr<Object>>& Table() {
    static auto* table = new std::map<uintptr_t, std::shared_ptr<Object>>();
    return *table;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    uintptr_t value = g_nextValue;
    g_nextValue += 4;
    Table().emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> FindHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = Table().find(reinterpret_cast<uintptr_t>(handle));
    if (it == Table().end()) return nullptr;
    return it->second;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<Object> last;  // released outside the lock: a destructor may take handles
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        auto it = Table().find(reinterpret_cast<uintptr_t>(handle));
        if (it == Table().end()) return false;
        last = std::move(it->second);
        Table().erase(it);
    }
    return true;
}

}  // namespace win32::detail
