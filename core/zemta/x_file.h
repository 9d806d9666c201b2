// The engine's file: a handle opened with CreateFileW under the access,
// share, attribute and disposition values given at construction.
#pragma once

#include <cstdint>

#include "core/zemta/x_base.h"
#include "platform/win32/types.h"

namespace ZEMTA {

class X_File : public X_Base {
public:
    X_File(uint32_t accessMode, uint32_t shareMode, uint32_t fileFlagsAttributes,
           uint32_t openMode);
    // Closes a file that is still open, with the report "Stream is not closed. Closing hard.".
    ~X_File() override;

    // Opens the name with the stored modes; a file still open is closed
    // first. A failure is reported ("X_File::OpenGeneric", naming the file
    // and why) and leaves the object closed with an empty FileName.
    bool OpenGeneric(UnicodeString name);
    // OpenMode := OPEN_EXISTING, then OpenGeneric.
    bool OpenExisting(UnicodeString name);
    // Bytes read (0 at the end of the file), or 0xFFFFFFFF after a reported failure.
    uint32_t Read(void* buffer, uint32_t size);
    // The size of the open file, or -1 (not reported) when it cannot be had.
    int64_t Size() const;
    // Closes the handle when one is open.
    void Close();

    void Dump() override;

    static void AccessModeNames(uint32_t value, UnicodeStringList& list);
    static void ShareModeNames(uint32_t value, UnicodeStringList& list);
    static void OpenModeNames(uint32_t value, UnicodeStringList& list);

    HANDLE hFile = nullptr;  // never INVALID_HANDLE_VALUE
    UnicodeString FileName;
    uint32_t AccessMode;
    uint32_t ShareMode;
    uint32_t FileFlagsAttributes;
    uint32_t OpenMode;
};

}  // namespace ZEMTA
