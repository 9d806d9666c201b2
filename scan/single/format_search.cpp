// The buffer callback of the format search: the signatures of the chosen
// formats at every sector, confirmed by their check-up scripts and sized by
// their size scripts.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "scan/single/scan_settings.h"
#include "scan/single/scanner.h"

namespace {

enum class Outcome { Pass, Fail, Outside, Error };

// One evaluation of a script of a record at the current match position.
Outcome Evaluate(TScanner* s, int32_t mode, const char* name, const char* script,
                 ShaderValue& value) {
    TScanShaderProcessor& p = s->Processor;
    p.Mode = mode;
    p.FormatName = name;
    p.ScriptText = script;
    value = MakeShaderValue();
    p.Evaluate(script, value);
    if (p.ReadOutside) return Outcome::Outside;
    if (value.Kind == kShaderError) return Outcome::Error;
    return Outcome::Pass;
}

bool CheckUpPasses(TScanner* s, const char* name, const char* script) {
    ShaderValue value;
    switch (Evaluate(s, kShaderModeCheckUp, name, script, value)) {
        case Outcome::Pass:
            break;
        default:
            return false;
    }
    if (value.Kind == kShaderBoolean) return value.Value != 0;
    s->Processor.ReportError(kShaderErrCheckUpKind);
    return false;
}

bool SignatureMatches(const FormatBytes& signature, const uint8_t* buffer, size_t total, size_t at,
                      int32_t offset) {
    if (signature.Size == 0) return true;
    // The bytes compared must lie inside the scan buffer.
    const int64_t from = static_cast<int64_t>(at) + offset;
    if (from < 0 || static_cast<uint64_t>(from) + signature.Size > total) return false;
    // Most sectors differ in the first byte: no call for those.
    if (buffer[from] != signature.Data[0]) return false;
    return std::memcmp(buffer + from, signature.Data, signature.Size) == 0;
}

int64_t DefaultSize(const FormatRecord& r) {
    if (r.MaxSize != 0) return static_cast<int64_t>(static_cast<uint32_t>(r.MaxSize));
    // Out of range, the setting's rule applies; the scan's start has said so.
    return MaxFileSizeBytes(ReadMaxFileSizeMbValue());
}

}  // namespace

bool TScanner::OnBufferFormatSearch(void*, TScanner* s, uint8_t* buffer, int32_t sectors,
                                    uint64_t position) {
    if (s == nullptr || buffer == nullptr || sectors <= 0 || s->SectorSize == 0) return true;
    const size_t ss = s->SectorSize;
    const size_t total = static_cast<size_t>(sectors) * ss;
    TFormatStore& formats = s->Formats;
    const uint32_t count = formats.Count < kFormatSlots ? formats.Count : kFormatSlots;
    // The chosen formats and their signatures, taken once per buffer rather
    // than at every sector.
    struct Chosen {
        uint32_t slot;
        FormatBytes signature;
    };
    std::vector<Chosen> chosen;
    // When every chosen signature starts at the sector's first byte, a sector
    // whose first byte starts none of them is passed over at once.
    std::array<bool, 256> startsOne{};
    bool firstByteDecides = true;
    for (uint32_t slot = 0; slot < count; ++slot) {
        const FormatRecord& r = formats.Records[slot];
        if (r.Selected == 0) continue;
        chosen.push_back({slot, formats.Bytes(r.Signature)});
        const FormatBytes& signature = chosen.back().signature;
        if (signature.Size == 0 || r.Offset != 0)
            firstByteDecides = false;
        else
            startsOne[signature.Data[0]] = true;
    }
    for (int32_t i = 0; i < sectors; ++i) {
        const size_t at = static_cast<size_t>(i) * ss;
        if (firstByteDecides && !startsOne[buffer[at]]) continue;
        const uint64_t start = position + static_cast<uint32_t>(at);
        // Past the end of the source the reader hands on zeros, not data.
        if (start >= s->SourceEnd) break;
        for (const Chosen& c : chosen) {
            const FormatRecord& r = formats.Records[c.slot];
            if (!SignatureMatches(c.signature, buffer, total, at, r.Offset)) continue;
            s->Processor.SetData(buffer, total, at);
            const char* name = formats.Text(r.Name);
            if (!r.CheckUps.IsEmpty() && !CheckUpPasses(s, name, formats.Text(r.CheckUps)))
                continue;

            int64_t size = DefaultSize(r);
            if (!r.SizeFromFile.IsEmpty()) {
                ShaderValue value;
                const Outcome o =
                    Evaluate(s, kShaderModeSize, name, formats.Text(r.SizeFromFile), value);
                if (o == Outcome::Outside)
                    continue;  // the file does not fit the buffer here: no find
                if (o == Outcome::Error) return false;
                if (value.Value <= 0) return true;
                size = value.Value;
            }
            const char* extension = formats.Text(r.Extension);
            s->FoundStart = start;
            // A file that would run past the end of the source ends with it:
            // what is recovered is then the whole of what the source holds.
            s->FoundSize = std::min(static_cast<uint64_t>(size), s->SourceEnd - start);
            s->SetFoundName(std::string(name) + " " + std::to_string(s->FoundCounter) + extension);
            s->SetFoundExtension(extension);
            s->RegisterFileGeneric();
        }
    }
    return true;
}
