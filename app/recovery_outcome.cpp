#include "app/recovery_outcome.h"

#include <string>
#include <string_view>

#include "core/tavro/text/lang.h"

namespace {

// Each text is one sentence with numbered places (%1, %2, ...), so that a
// translation may put the numbers where its language wants them.
std::string Fill(std::string_view text, std::initializer_list<std::string> values) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t n = i + 1 < text.size() ? size_t(text[i + 1] - '0') : 0;
        if (text[i] == '%' && n >= 1 && n <= values.size()) {
            out += values.begin()[n - 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Number(uint64_t n) { return std::to_string(n); }

const char* CutReason(RecoverCut cut) {
    switch (cut) {
        case RecoverCut::ChainEnds:
            return "its cluster chain ends there.";
        case RecoverCut::NoFreeClusters:
            return "no more free clusters follow it on the volume.";
        case RecoverCut::PastVolumeEnd:
            return "the rest of it would lie past the end of the volume.";
        case RecoverCut::RunsEnd:
            return "its data runs end there.";
        case RecoverCut::SourceEnds:
            return "the disk or image ends there.";
        case RecoverCut::None:
            break;
    }
    return "";
}

}  // namespace

AnsiString OutcomeLineEnd(const RecoverOutcome& outcome, bool written) {
    if (!written) {
        if (outcome.Overwritten)
            return "Failed: its first cluster belongs to another file now, so its data was "
                   "overwritten.";
        return g(89, "Failed.").c_str();
    }
    if (outcome.Whole()) return g(90, "OK.").c_str();
    std::string text;
    if (outcome.Unreadable)
        text = Fill(
            "Kept with unreadable parts: %1 of its %2 bytes could not be read and are written as "
            "zeros, the first at byte %3.",
            {Number(outcome.Unreadable), Number(outcome.Size), Number(outcome.FirstUnreadable)});
    if (outcome.Cut != RecoverCut::None) {
        if (!text.empty()) text += " ";
        text += Fill("Kept, but cut short at %1 of its %2 bytes: %3",
                     {Number(outcome.Written), Number(outcome.Size), CutReason(outcome.Cut)});
    }
    return text.c_str();
}

AnsiString RecoverySummary(uint32_t written, uint32_t incomplete, uint32_t failed) {
    std::string text = "- recovered " + Number(written) + " file(s)";
    if (incomplete)
        text += Fill(", %1 of them with unreadable parts or cut short", {Number(incomplete)});
    if (failed) text += ", " + Number(failed) + " failed";
    return text.c_str();
}
