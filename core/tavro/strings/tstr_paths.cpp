// The path helpers of TStr. Buffers are sized for native paths (which are
// often longer than the 260 characters of the Windows limit here), so a long
// program or build folder is never cut into a wrong path.
#include <cstring>
#include <vector>

#include "core/tavro/strings/tstr.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::Strings {

namespace {
constexpr DWORD kPathLimit = 4096;
}

TStr TStr::ExtractDir(TStr path) {
    const char* p = path.c_str();
    const DWORD attributes = GetFileAttributesA(p);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return path;
    const char* slash = std::strrchr(p, '/');
    const char* backslash = std::strrchr(p, '\\');
    const char* last = slash > backslash ? slash : backslash;
    if (last == nullptr) return path;
    return TStr(p, static_cast<uint32_t>(last - p + 1));
}

TStr TStr::ExePath() {
    std::vector<char> buffer(kPathLimit + 1, '\0');
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), kPathLimit);
    if (n == 0 || n >= kPathLimit) return TStr();
    return TStr(buffer.data(), n);
}

TStr TStr::WindowsDir() {
    std::vector<char> buffer(kPathLimit + 1, '\0');
    const UINT n = GetWindowsDirectoryA(buffer.data(), kPathLimit);
    if (n == 0 || n >= kPathLimit) return TStr();
    return TStr(buffer.data(), n);
}

TStr TStr::CurrentDir() {
    std::vector<char> buffer(kPathLimit + 1, '\0');
    const DWORD n = GetCurrentDirectoryA(kPathLimit, buffer.data());
    if (n == 0 || n >= kPathLimit) return TStr();
    return TStr(buffer.data(), n);
}

}  // namespace TAVRO::System::Strings
