#include "scan/tasks/format_search.h"

#include <cstring>

#include "core/tavro/memory/valloc.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

X_FORMAT_SEARCH::~X_FORMAT_SEARCH() { ReleaseBlocks(); }

void X_FORMAT_SEARCH::ReleaseBlocks() {
    vfree(SizeScriptBuf);
    vfree(CheckUpsBuf);
    vfree(SignatureBuf);
    SizeScriptBuf = CheckUpsBuf = SignatureBuf = nullptr;
}

bool X_FORMAT_SEARCH::Prepare() {
    if (!WaitForSource()) return false;
    SectorSize = static_cast<int32_t>(Geometry.BytesPerSector);
    if (!Store) {
        ReportError(UnicodeString::FromAnsi("Format storage is not assigned"));
        return false;
    }
    SectorsPerBuffer = static_cast<int32_t>(ImportSize / Geometry.BytesPerSector);
    Store->BuildSelectedList();
    {
        std::lock_guard<std::mutex> hold(Store->SelectedLock);
        SelectedCount = Store->SelectedCount;
        selected_.assign(Store->SelectedRecords, Store->SelectedRecords + SelectedCount);
        selectedIndex_.assign(Store->SelectedIndex, Store->SelectedIndex + SelectedCount);
    }
    SignatureBuf = static_cast<uint8_t*>(valloc(kFormatFieldRoom));
    CheckUpsBuf = static_cast<uint8_t*>(valloc(kFormatFieldRoom));
    SizeScriptBuf = static_cast<uint8_t*>(valloc(kFormatFieldRoom));
    if (!SignatureBuf || !CheckUpsBuf || !SizeScriptBuf) {
        ReleaseBlocks();
        ReportError(UnicodeString::FromAnsi("Format search buffers cannot be allocated"));
        return false;
    }
    return true;
}

void X_FORMAT_SEARCH::Finish() { ReleaseBlocks(); }

bool X_FORMAT_SEARCH::CopyFields(const FormatRecord& r, Field& signature, Field& sizeScript,
                                 Field& checkUps) {
    const FormatBytes sig = Store->Bytes(r.Signature);
    const FormatBytes size = Store->Bytes(r.SizeFromFile);
    const FormatBytes check = Store->Bytes(r.CheckUps);
    if (sig.Size > kFormatFieldRoom || size.Size > kFormatFieldRoom ||
        check.Size > kFormatFieldRoom)
        return false;
    if (sig.Size) std::memcpy(SignatureBuf, sig.Data, sig.Size);
    if (size.Size) std::memcpy(SizeScriptBuf, size.Data, size.Size);
    if (check.Size) std::memcpy(CheckUpsBuf, check.Data, check.Size);
    signature.Size = sig.Size;
    sizeScript.Size = size.Size;
    checkUps.Size = check.Size;
    return true;
}

// A signature that would reach outside the buffer does not match.
bool X_FORMAT_SEARCH::SignatureAt(uint32_t sectorStart, int32_t offset, uint32_t length) const {
    if (length == 0) return true;
    const int64_t at = static_cast<int64_t>(sectorStart) + offset;
    if (at < 0 || at > static_cast<int64_t>(ImportSize) ||
        length > ImportSize - static_cast<uint32_t>(at))
        return false;
    return std::memcmp(ImportBuffer + at, SignatureBuf, length) == 0;
}

bool X_FORMAT_SEARCH::CheckUpPasses(uint32_t length) {
    Shader.Mode = kShaderModeCheckUp;
    ShaderValue v = MakeShaderValue();
    Shader.Evaluate(reinterpret_cast<const char*>(CheckUpsBuf), length, v);
    // A read outside the buffer counts as no find.
    if (Shader.ReadOutside) return false;
    if (v.Kind == kShaderBoolean) return v.Value != 0;
    if (v.Kind != kShaderError) Shader.TokenCode = kTokenReported;
    return false;
}

int X_FORMAT_SEARCH::SizeFromScript(uint32_t length, uint64_t& size) {
    Shader.Mode = kShaderModeSize;
    ShaderValue v = MakeShaderValue();
    Shader.Evaluate(reinterpret_cast<const char*>(SizeScriptBuf), length, v);
    if (Shader.ReadOutside) return 0;
    if (v.Kind == kShaderError) return -1;
    if (v.Value <= 0) return 0;
    size = static_cast<uint64_t>(v.Value);
    return 1;
}

bool X_FORMAT_SEARCH::ProcessBuffer() {
    const uint64_t firstSector = ImportFirstSector();
    for (uint32_t k = 0; k < selected_.size(); ++k) {
        const FormatRecord& r = selected_[k];
        Field signature, sizeScript, checkUps;
        if (!CopyFields(r, signature, sizeScript, checkUps)) continue;
        Shader.ScriptText.assign(reinterpret_cast<const char*>(CheckUpsBuf), checkUps.Size);
        for (int32_t s = 0; s < SectorsPerBuffer; ++s) {
            const uint32_t p = static_cast<uint32_t>(s) * static_cast<uint32_t>(SectorSize);
            if (!SignatureAt(p, r.Offset, signature.Size)) continue;
            FoundItemMsg item;
            item.Key = selectedIndex_[k];
            item.Position =
                (firstSector + static_cast<uint64_t>(s)) * static_cast<uint64_t>(SectorSize);
            Shader.SetData(ImportBuffer, ImportSize, p);
            const bool scripts = ImportSize - p > kScriptMinBytes;
            if (scripts && checkUps.Size && !CheckUpPasses(checkUps.Size)) continue;
            // A damaged record's negative maximum would become an enormous size.
            item.Size = r.MaxSize > 0 ? static_cast<uint64_t>(r.MaxSize)
                                      : static_cast<uint32_t>(MaxFileSize);
            if (scripts && sizeScript.Size) {
                const int sized = SizeFromScript(sizeScript.Size, item.Size);
                if (sized < 0) break;
                if (sized == 0) continue;
            }
            if (!SendEngineMessage(WM_TASK_FOUND, reinterpret_cast<WPARAM>(&item), 0)) return false;
        }
    }
    return true;
}

}  // namespace ZEMTA
