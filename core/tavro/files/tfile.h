// A file handle for whole-file work on ordinary files. Its open state is a
// selector; refused and failed calls leave a record in "~error.log".
// Positions and sizes are 32-bit.
#pragma once

#include <cstdint>

#include "core/tavro/errors/terr.h"
#include "core/tavro/errors/tselector.h"
#include "platform/win32/types.h"

namespace TAVRO::System::Files {

using TAVRO::System::Checking::TSelector;
using TAVRO::System::ErrorHandling::TErr;
using TAVRO::System::Strings::TStr;

inline constexpr const char* kFileAlreadyOpen = "Файл уже открыт или создан";
inline constexpr const char* kFileNotOpen = "Файл не был открыт или создан";

class TFile {
public:
    TFile();
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Creates or truncates the file for reading and writing (fixed modes).
    bool Create(TStr fileName);
    // Opens an existing file with the three mode fields.
    bool Open(TStr fileName);
    bool Seek(int32_t distance, uint32_t origin);
    // chunkSize 0: one read; otherwise reads in chunks of chunkSize bytes.
    // A short read at the end of the file succeeds.
    bool Read(void* data, uint32_t size, uint32_t chunkSize = 0);
    bool Write(const void* data, uint32_t size);
    bool WriteStr(const TStr* text);
    bool WriteStrCopy(TStr text);
    // 0xFFFFFFFF when refused or failed.
    uint32_t Size();
    void Close();

    uint32_t AccessMode;
    uint32_t ShareMode;
    uint32_t FileFlagsAttributes;
    TSelector OpenState;
    HANDLE hFile;
    TErr Err;
};

}  // namespace TAVRO::System::Files
