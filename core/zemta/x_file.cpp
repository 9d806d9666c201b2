/*
 * Wraps one Win32 file handle: the constructor only stores the CreateFileW arguments, OpenGeneric
 * or OpenExisting opens the handle, Read and Size use it, and Close or the destructor releases it.
 * hFile is null whenever no file is open, so Close, Size and the destructor test it before use.
 * Failures go through X_Base's reports, whose dump comes from Dump, and Dump names the stored
 * modes through the three lister functions.
 */
#include "core/zemta/x_file.h"

#include "platform/win32/files.h"

namespace ZEMTA {

// FileName starts as "(empty)", so a dump taken before any open still shows a name.
X_File::X_File(uint32_t accessMode, uint32_t shareMode, uint32_t fileFlagsAttributes,
               uint32_t openMode)
    : FileName(u"(empty)"),
      AccessMode(accessMode),
      ShareMode(shareMode),
      FileFlagsAttributes(fileFlagsAttributes),
      OpenMode(openMode) {}

X_File::~X_File() {
    if (hFile) {
        // The report has a message and dump is false, so no dump follows it.
        ReportError("X_File::~X_File", UnicodeString(u"Stream is not closed. Closing hard."),
                    false);
        CloseHandle(hFile);
        hFile = nullptr;
    }
}

bool X_File::OpenGeneric(UnicodeString name) {
    // Reopening must not leak the handle it replaces.
    Close();
    FileName = name;
    HANDLE h = CreateFileW(name.c_str(), AccessMode, ShareMode, nullptr, OpenMode,
                           FileFlagsAttributes, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE; null is refused as well, so that a
    // null hFile always means closed.
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        hFile = nullptr;
        // The line names the file: the box it becomes shows no dump.
        ReportErrorAbout("X_File::OpenGeneric", name);
        // This is cleared only after the report, so the dump inside the report still shows the
        // name that failed.
        FileName = UnicodeString();
        return false;
    }
    hFile = h;
    return true;
}

bool X_File::OpenExisting(UnicodeString name) {
    // The stored disposition stays OPEN_EXISTING, so later OpenGeneric calls use it too.
    OpenMode = OPEN_EXISTING;
    return OpenGeneric(name);
}

uint32_t X_File::Read(void* buffer, uint32_t size) {
    DWORD got = 0;
    // An empty message makes ReportError use the system's text for ReadFile's error, and then its
    // dump follows even though dump is false.
    if (!ReadFile(hFile, buffer, size, &got, nullptr)) {
        ReportError("X_File::Read", UnicodeString(), false);
        return 0xFFFFFFFFu;
    }
    return got;
}

int64_t X_File::Size() const {
    LARGE_INTEGER size{};
    if (!hFile || !GetFileSizeEx(hFile, &size)) return -1;
    return size.QuadPart;
}

void X_File::Close() {
    if (!hFile) return;
    CloseHandle(hFile);
    hFile = nullptr;
}

void X_File::Dump() {
    X_DumpContext& d = DumpContext;
    d.AppendAnsi("FileName = ").Append(FileName);
    // The handle prints as at least eight hex digits after '$'; %.8 sets only the minimum digit
    // count, so a wider value prints in full.
    d.AppendAnsi("\nhFile = ")
        .AppendNumber("$%.8llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hFile)));
    d.AppendAnsi("\nAccessMode = ").AppendNumber("%llu", AccessMode).AppendAnsi(" (");
    // Join lists each name whose bit is set; a mode with none of the listed bits shows "(none)".
    d.Append(UnicodeString::Join(AccessMode, AccessModeNames)).AppendAnsi(")");
    d.AppendAnsi("\nShareMode = ").AppendNumber("%llu", ShareMode).AppendAnsi(" (");
    d.Append(UnicodeString::Join(ShareMode, ShareModeNames)).AppendAnsi(")");
    d.AppendAnsi("\nOpenMode = ").AppendNumber("%llu", OpenMode).AppendAnsi(" (");
    d.Append(UnicodeString::Join(OpenMode, OpenModeNames)).AppendAnsi(")");
    // FileFlagsAttributes has no lister, so only its number appears.
    d.AppendAnsi("\nFileFlagsAttributes = ")
        .AppendNumber("%llu", FileFlagsAttributes)
        .AppendAnsi("\n");
}

// Each set bit adds its name; any other access bits are not named.
void X_File::AccessModeNames(uint32_t value, UnicodeStringList& list) {
    if (value & GENERIC_READ) list.emplace_back(u"GENERIC_READ");
    if (value & GENERIC_WRITE) list.emplace_back(u"GENERIC_WRITE");
}

void X_File::ShareModeNames(uint32_t value, UnicodeStringList& list) {
    if (value & FILE_SHARE_DELETE) list.emplace_back(u"FILE_SHARE_DELETE");
    if (value & FILE_SHARE_READ) list.emplace_back(u"FILE_SHARE_READ");
    if (value & FILE_SHARE_WRITE) list.emplace_back(u"FILE_SHARE_WRITE");
}

void X_File::OpenModeNames(uint32_t value, UnicodeStringList& list) {
    // A disposition is one value, not a set of bits, so it is matched exactly; an unknown value
    // adds nothing, and Join then shows "(none)".
    switch (value) {
        case CREATE_ALWAYS:
            list.emplace_back(u"CREATE_ALWAYS");
            break;
        case CREATE_NEW:
            list.emplace_back(u"CREATE_NEW");
            break;
        case OPEN_ALWAYS:
            list.emplace_back(u"OPEN_ALWAYS");
            break;
        case OPEN_EXISTING:
            list.emplace_back(u"OPEN_EXISTING");
            break;
        case TRUNCATE_EXISTING:
            list.emplace_back(u"TRUNCATE_EXISTING");
            break;
        default:
            break;
    }
}

}  // namespace ZEMTA
