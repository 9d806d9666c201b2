/*
 * Finds a name for a new file in a folder by creating the file with CREATE_NEW, which fails when
 * the name is taken. It tries the cleaned name first, then numbered forms of it from 2 on, until
 * one succeeds.
 */
#include "disk/cache/free_name.h"

#include "disk/source/target_name.h"
#include "platform/win32/win32.h"

namespace {

// Enough for every sane folder; beyond it the folder is not a place to write.
constexpr unsigned kMaxNumber = 100000;

}  // namespace

std::string NumberedName(std::string_view cleanName, unsigned n) {
    const size_t dot = cleanName.rfind('.');
    // A dot at index 0, as in ".profile", starts no extension, so the whole name becomes the stem.
    const bool hasExtension = dot != std::string_view::npos && dot != 0;
    std::string stem(hasExtension ? cleanName.substr(0, dot) : cleanName);
    std::string extension(hasExtension ? cleanName.substr(dot) : std::string_view());
    const std::string suffix = " (" + std::to_string(n) + ")";
    // When the extension and suffix together would leave no room for a stem, the extension is
    // dropped.
    if (extension.size() + suffix.size() >= kMaxTargetNameBytes) extension.clear();
    // For example, "photo.jpg" with n 3 gives stem "photo", suffix " (3)" and the name "photo
    // (3).jpg"; the stem is cut only when the whole would exceed kMaxTargetNameBytes.
    CutUtf8(stem, kMaxTargetNameBytes - suffix.size() - extension.size());
    return stem + suffix + extension;
}

std::string ReserveFreeName(const std::string& folder, std::string_view name) {
    const std::string clean = CleanTargetName(name);
    for (unsigned n = 1; n <= kMaxNumber; ++n) {
        // The first try uses the clean name itself, so numbering starts at 2 and the first copy
        // becomes "name (2).ext".
        const std::string candidate = n == 1 ? clean : NumberedName(clean, n);
        const std::string path = JoinTargetPath(folder, candidate);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  0, nullptr);
        // The empty file stays in place as the reservation; only the handle is closed.
        if (file != INVALID_HANDLE_VALUE && file != nullptr) {
            CloseHandle(file);
            return candidate;
        }
        // Only an existing entry makes us try the next number.
        const DWORD error = GetLastError();
        // Any other error, such as a missing folder or denied access, ends the search with an
        // empty name.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}
