/*
 * Reads and writes ini values through the profile functions. ReadStr bounds each value to
 * kIniValueLimit bytes and trims a cut value so it does not end in a partial UTF-8 sequence. A
 * failed WriteStr is logged through a TErr that lives only for that call.
 */
#include "core/tavro/files/tini.h"

#include <string>

#include "core/tavro/errors/terr.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::Files {

namespace {

// A cut value must not end inside a UTF-8 sequence.
uint32_t CutOnCharBoundary(const char* text, uint32_t length) {
    // Example: a 3-byte sequence E2 82 AC cut after 82 gives back 1 and lead E2 with need 3. Since
    // 2 < 3, the result drops both bytes, returning length - 2.
    uint32_t end = length;
    uint32_t back = 0;
    while (end > 0 && back < 4 && (static_cast<uint8_t>(text[end - 1]) & 0xC0) == 0x80) {
        --end;
        ++back;
    }
    // Nothing but continuation bytes leaves no lead to judge, so the length is kept.
    if (end == 0) return length;
    const uint8_t lead = static_cast<uint8_t>(text[end - 1]);
    if (lead < 0x80) return length;  // the tail was plain ASCII
    const uint32_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return back + 1 >= need ? length : end - 1;
}

}  // namespace

TIni::TIni() = default;

TIni::TIni(TStr fileName, uint32_t tag, bool prefixCurrentDir) : Tag(tag) {
    if (prefixCurrentDir) {
        std::string joined = TStr::CurrentDir().c_str();
        joined += '/';
        joined += fileName.c_str();
        FileName = TStr(joined);
    } else {
        FileName = std::move(fileName);
    }
}

void TIni::SetFileName(TStr fileName) { FileName = std::move(fileName); }

TStr TIni::ReadStr(TStr section, TStr key, TStr defaultText) {
    // Two bytes beyond the limit: one for the NUL of the 601-byte buffer handed to the function,
    // and one spare.
    char scratch[kIniValueLimit + 2] = {};
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultText.c_str(),
                                             scratch, kIniValueLimit + 1, FileName.c_str());
    uint32_t length = n > kIniValueLimit ? kIniValueLimit : n;
    if (length == kIniValueLimit) length = CutOnCharBoundary(scratch, length);
    return TStr(scratch, length);
}

bool TIni::WriteStr(TStr section, TStr key, TStr value) {
    if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), FileName.c_str()))
        return true;
    const DWORD code = GetLastError();
    ErrorHandling::TErr err;
    err.AddQuoted("Section", section);
    err.AddQuoted("Key", key);
    err.AddQuoted("Value", value);
    err.AddQuoted("FileName", FileName);
    SetLastError(code);
    err.Write("TIni::WriteStr",
              "WritePrivateProfileString(Section,Key,Value,FileName.c_str())=NULL");
    return false;
}

}  // namespace TAVRO::System::Files
