/*
 * Wraps a Win32 file handle behind the OpenState selector: Create or Open must succeed before
 * Seek, Read, Write, WriteStr and Size are allowed, and Close returns to the closed state. A
 * refused call leaves a refusal record. A failed system call adds the handle, buffer and sizes to
 * Err as dump lines, then Err.Write logs the record and calls TErrHook.
 */
#include "core/tavro/files/tfile.h"

#include "platform/win32/win32.h"

namespace TAVRO::System::Files {

// The dump lines allocate; each failure path keeps the failing call's code
// across them so that the record names the right error.
//
// Files are created with the normal permissions of the user and their
// handles are never inherited by child programs: no security attributes are
// passed, which gives exactly that.

TFile::TFile()
    : AccessMode(GENERIC_READ | GENERIC_WRITE),
      ShareMode(FILE_SHARE_READ),
      FileFlagsAttributes(FILE_ATTRIBUTE_NORMAL),
      hFile(INVALID_HANDLE_VALUE) {
    // These texts appear in refusal records: opening an open file reports kFileAlreadyOpen, and
    // using a closed one reports kFileNotOpen.
    OpenState.SetMessages(kFileAlreadyOpen, kFileNotOpen);
}

TFile::~TFile() { Close(); }

bool TFile::Create(TStr fileName) {
    if (!OpenState.CheckNotSet("TFile::Create")) return false;
    // Create ignores AccessMode, ShareMode and FileFlagsAttributes; only Open uses them.
    hFile = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        // The flag is set only together with a valid handle, so Close never closes
        // INVALID_HANDLE_VALUE.
        OpenState.Flag = 1;
        return true;
    }
    const DWORD code = GetLastError();
    Err.AddQuoted("FileName", fileName);
    SetLastError(code);
    Err.Write("TFile::Create",
              "CreateFile(FileName,GENERIC_READ|GENERIC_WRITE,FILE_SHARE_READ,NULL,CREATE_ALWAYS,"
              "FILE_ATTRIBUTE_NORMAL,NULL) = INVALID_HANDLE_VALUE");
    return false;
}

bool TFile::Open(TStr fileName) {
    if (!OpenState.CheckNotSet("TFile::Open")) return false;
    hFile = CreateFileA(fileName.c_str(), AccessMode, ShareMode, nullptr, OPEN_EXISTING,
                        FileFlagsAttributes, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        OpenState.Flag = 1;
        return true;
    }
    const DWORD code = GetLastError();
    Err.AddQuoted("FileName", fileName);
    Err.AddNumber("AccessMode", static_cast<int32_t>(AccessMode));
    Err.AddNumber("ShareMode", static_cast<int32_t>(ShareMode));
    Err.AddNumber("FileFlagsAttributes", static_cast<int32_t>(FileFlagsAttributes));
    SetLastError(code);
    Err.Write("TFile::Open",
              "CreateFile(FileName,AccessMode,ShareMode,NULL,OPEN_EXISTING,FileFlagsAttributes,"
              "NULL) = INVALID_HANDLE_VALUE");
    return false;
}

bool TFile::Seek(int32_t distance, uint32_t origin) {
    if (!OpenState.CheckSet("TFile::Seek")) return false;
    // With no high part passed, SetFilePointer returns the new low 32-bit position, and 0xFFFFFFFF
    // is taken as failure.
    if (SetFilePointer(hFile, distance, nullptr, origin) != 0xFFFFFFFFu) return true;
    const DWORD code = GetLastError();
    Err.AddHexPointer("hFile", hFile);
    Err.AddNumber("Size", distance);
    Err.AddNumber("Origin", static_cast<int32_t>(origin));
    SetLastError(code);
    Err.Write("TFile::Seek", "SetFilePointer(hFile,Size,NULL,Origin)=0xffffffff");
    return false;
}

bool TFile::Read(void* data, uint32_t size, uint32_t chunkSize) {
    if (!OpenState.CheckSet("TFile::Read")) return false;
    uint8_t* at = static_cast<uint8_t*>(data);
    // `at` is captured by reference, so each chunk reads at the position the loop has advanced to.
    // A failure logs that chunk's address, while Size stays the full request.
    auto readChunk = [&](uint32_t n) {
        DWORD got = 0;
        if (ReadFile(hFile, at, n, &got, nullptr)) return true;
        const DWORD code = GetLastError();
        Err.AddHexPointer("hFile", hFile);
        Err.AddAddress("Data", at);
        Err.AddNumber("Size", static_cast<int32_t>(size));
        SetLastError(code);
        Err.Write("TFile::Read", "ReadFile(hFile,Data,tmp,&tmp,NULL)=NULL");
        return false;
    };
    // Example: size 10000 with chunkSize 4096 gives count 2 and rest 1808, so reads of 4096, 4096
    // and 1808 bytes fill successive parts of data.
    if (chunkSize == 0) return readChunk(size);
    const uint32_t count = size / chunkSize;
    const uint32_t rest = size - count * chunkSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (!readChunk(chunkSize)) return false;
        at += chunkSize;
    }
    return rest == 0 || readChunk(rest);
}

bool TFile::Write(const void* data, uint32_t size) {
    if (!OpenState.CheckSet("TFile::Write")) return false;
    DWORD written = 0;
    if (WriteFile(hFile, data, size, &written, nullptr)) return true;
    const DWORD code = GetLastError();
    Err.AddHexPointer("hFile", hFile);
    Err.AddAddress("Data", data);
    Err.AddNumber("Size", static_cast<int32_t>(size));
    SetLastError(code);
    Err.Write("TFile::Write", "WriteFile(hFile,Data,tmp,&tmp,NULL)=NULL");
    return false;
}

bool TFile::WriteStr(const TStr* text) {
    // A null text writes zero bytes, and the record names the method TFile::Write.
    if (!OpenState.CheckSet("TFile::Write")) return false;
    const char* chars = text ? text->c_str() : "";
    const uint32_t length = text ? text->Length() : 0;
    DWORD written = 0;
    if (WriteFile(hFile, chars, length, &written, nullptr)) return true;
    const DWORD code = GetLastError();
    Err.AddHexPointer("hFile", hFile);
    Err.AddHexPointer("Data", chars);
    Err.AddNumber("Size", static_cast<int32_t>(length));
    Err.AddQuotedC("TStr", chars);
    SetLastError(code);
    Err.Write("TFile::Write", "WriteFile(hFile,(LPVOID)Data->c_str(),tmp,&tmp,NULL)=NULL");
    return false;
}

bool TFile::WriteStrCopy(TStr text) { return WriteStr(&text); }

uint32_t TFile::Size() {
    if (!OpenState.CheckSet("TFile::Size")) return 0xFFFFFFFFu;
    // Only the low 32 bits of the size come back, since no high part is asked for.
    return GetFileSize(hFile, nullptr);
}

void TFile::Close() {
    // The flag check makes a second Close, and the destructor after Close, do nothing.
    if (!OpenState.Flag) return;
    CloseHandle(hFile);
    OpenState.Flag = 0;
}

}  // namespace TAVRO::System::Files
