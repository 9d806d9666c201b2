/*
 * Prepare copies the store's selected format records into candidates once, under the store's lock.
 * ProcessBuffer then tests each candidate's signature at every sector start of the imported
 * buffer. Each hit runs the check-up and size scripts through the one shared Shader, is clipped at
 * the source's reach and is sent to the scan window. Prepare must succeed before ProcessBuffer
 * runs, and Finish drops the candidates.
 */
#include "scan/tasks/format_search.h"

#include <algorithm>
#include <cstring>

#include "disk/source/source_end.h"

namespace ZEMTA {

namespace {

// A zero size gives an empty string without touching Data.
std::string Text(const FormatBytes& b) {
    return b.Size ? std::string(reinterpret_cast<const char*>(b.Data), b.Size) : std::string();
}

}  // namespace

bool X_FORMAT_SEARCH::Prepare() {
    if (!WaitForSource()) return false;
    SectorSize = static_cast<int32_t>(Geometry.BytesPerSector());
    if (!Store) {
        ReportError(UnicodeString::FromAnsi("Format storage is not assigned"));
        return false;
    }
    // WaitForSource returns true only with a nonzero sector size, so this divides safely; a
    // 65536-byte buffer of 512-byte sectors holds 128.
    SectorsPerBuffer = static_cast<int32_t>(ImportSize / Geometry.BytesPerSector());
    Store->BuildSelectedList();
    // The lock is held until Prepare returns, so the count and records are copied from one state
    // of the store.
    std::lock_guard<std::mutex> hold(Store->SelectedLock);
    SelectedCount = Store->SelectedCount;
    candidates_.clear();
    for (uint32_t k = 0; k < SelectedCount; ++k) {
        const FormatRecord& r = Store->SelectedRecords[k];
        const FormatBytes sig = Store->Bytes(r.Signature);
        const FormatBytes size = Store->Bytes(r.SizeFromFile);
        const FormatBytes check = Store->Bytes(r.CheckUps);
        // A database the editor did not write may hold longer fields.
        if (sig.Size > kFormatFieldRoom || size.Size > kFormatFieldRoom ||
            check.Size > kFormatFieldRoom)
            continue;
        candidates_.push_back(
            {Store->SelectedIndex[k], r.Offset, r.MaxSize, Text(sig), Text(size), Text(check)});
    }
    return true;
}

void X_FORMAT_SEARCH::Finish() { candidates_.clear(); }

// A signature that would reach outside the buffer does not match.
bool X_FORMAT_SEARCH::SignatureAt(uint32_t sectorStart, const Candidate& c) const {
    const auto length = static_cast<uint32_t>(c.Signature.size());
    // An empty signature matches at every sector.
    if (length == 0) return true;
    // Offset may be negative, so the sum is taken in 64 bits. With ImportSize 4096, a position of
    // 4090 and 8 signature bytes, 8 > 6 and there is no match.
    const int64_t at = static_cast<int64_t>(sectorStart) + c.Offset;
    if (at < 0 || at > static_cast<int64_t>(ImportSize) ||
        length > ImportSize - static_cast<uint32_t>(at))
        return false;
    return ImportBuffer[at] == static_cast<uint8_t>(c.Signature[0]) &&
           std::memcmp(ImportBuffer + at, c.Signature.data(), length) == 0;
}

bool X_FORMAT_SEARCH::CheckUpPasses(const Candidate& c) {
    // Mode and script are set before every evaluation because the check-up and size passes share
    // one Shader.
    Shader.Mode = kShaderModeCheckUp;
    Shader.ScriptText = c.CheckUps;
    ShaderValue v = MakeShaderValue();
    Shader.Evaluate(c.CheckUps.data(), c.CheckUps.size(), v);
    // A read outside the buffer counts as no find.
    if (Shader.ReadOutside) return false;
    // Only a boolean result decides. Any other kind that is not an error sets TokenCode to
    // kTokenReported and still counts as no find.
    if (v.Kind == kShaderBoolean) return v.Value != 0;
    if (v.Kind != kShaderError) Shader.TokenCode = kTokenReported;
    return false;
}

int X_FORMAT_SEARCH::SizeFromScript(const Candidate& c, uint64_t& size) {
    Shader.Mode = kShaderModeSize;
    ShaderValue v = MakeShaderValue();
    Shader.Evaluate(c.SizeScript.data(), c.SizeScript.size(), v);
    if (Shader.ReadOutside) return 0;
    if (v.Kind == kShaderError) return -1;
    // A zero or negative size is no find.
    if (v.Value <= 0) return 0;
    size = static_cast<uint64_t>(v.Value);
    return 1;
}

bool X_FORMAT_SEARCH::ProcessBuffer() {
    const uint64_t firstSector = ImportFirstSector();
    // Sectors past the end of the source read as zeros and hold no file; a
    // file that would run past it ends with it (an image's partial last
    // sector included), so that what is recovered is the whole of what the
    // source holds.
    const uint64_t endSector = Geometry.TotalSectors();
    // With first sector 1000, end 1010 and 128 sectors per buffer, only 10 sectors are searched.
    const int32_t sectors =
        firstSector >= endSector
            ? 0
            : static_cast<int32_t>(std::min<uint64_t>(SectorsPerBuffer, endSector - firstSector));
    const units::Bytes end{SourceReachBytes(Geometry.Drive)};
    const int32_t from = SectorsBeforeStart();
    for (const Candidate& c : candidates_) {
        for (int32_t s = from; s < sectors; ++s) {
            const uint32_t p = static_cast<uint32_t>(s) * static_cast<uint32_t>(SectorSize);
            if (!SignatureAt(p, c)) continue;
            FormatFind item;
            item.Slot = c.Slot;
            item.Start = units::BytesOf(units::Sectors{firstSector + static_cast<uint64_t>(s)},
                                        static_cast<uint32_t>(SectorSize));
            Shader.SetData(ImportBuffer, ImportSize, p);
            // Scripts are skipped near the buffer's end. A hit there is sent unchecked, with the
            // record's maximum size.
            const bool scripts = ImportSize - p > kScriptMinBytes;
            if (scripts && !c.CheckUps.empty() && !CheckUpPasses(c)) continue;
            // A damaged record's negative maximum would become an enormous size.
            item.Size = units::Bytes{c.MaxSize > 0 ? static_cast<uint64_t>(c.MaxSize)
                                                   : static_cast<uint32_t>(MaxFileSize)};
            if (scripts && !c.SizeScript.empty()) {
                const int sized = SizeFromScript(c, item.Size.value);
                // A failed size script ends this candidate's pass over the buffer; the next
                // candidate still runs.
                if (sized < 0) break;
                if (sized == 0) continue;
            }
            item.Size.value = std::min(item.Size.value, end.value - item.Start.value);
            // A failed send stops the whole buffer, not just this candidate.
            if (!SendFind(item)) return false;
        }
    }
    return true;
}

}  // namespace ZEMTA
