#include "app/recovery_outcome.h"

#include <string>

#include "core/tavro/text/lang.h"

namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

std::string CutReason(RecoverCut cut) {
    switch (cut) {
        case RecoverCut::ChainEnds:
            return g(204, "its cluster chain ends there.");
        case RecoverCut::NoFreeClusters:
            return g(205, "no more free clusters follow it on the volume.");
        case RecoverCut::PastVolumeEnd:
            return g(206, "the rest of it would lie past the end of the volume.");
        case RecoverCut::RunsEnd:
            return g(207, "its data runs end there.");
        case RecoverCut::SourceEnds:
            return g(208, "the disk or image ends there.");
        case RecoverCut::None:
            break;
    }
    return "";
}

}  // namespace

AnsiString OutcomeLineEnd(const RecoverOutcome& outcome, bool written) {
    if (!written) {
        if (outcome.Overwritten)
            return g(201,
                     "Failed: its first cluster belongs to another file now, so its data was "
                     "overwritten.")
                .c_str();
        return g(89, "Failed.").c_str();
    }
    if (outcome.Whole()) return g(90, "OK.").c_str();
    std::string text;
    if (outcome.Unreadable)
        text = LangFill(
            g(202,
              "Kept with unreadable parts: %1 of its %2 bytes could not be read and "
              "are written as zeros, the first at byte %3."),
            {Number(outcome.Unreadable), Number(outcome.Size), Number(outcome.FirstUnreadable)});
    if (outcome.Cut != RecoverCut::None) {
        if (!text.empty()) text += " ";
        text += LangFill(g(203, "Kept, but cut short at %1 of its %2 bytes: %3"),
                         {Number(outcome.Written), Number(outcome.Size), CutReason(outcome.Cut)});
    }
    return text.c_str();
}

AnsiString RecoverySummary(uint32_t written, uint32_t incomplete, uint32_t failed) {
    std::string text = LangFill(g(209, "- recovered %1 file(s)"), {Number(written)});
    if (incomplete)
        text += LangFill(g(210, ", %1 of them with unreadable parts or cut short"),
                         {Number(incomplete)});
    if (failed) text += LangFill(g(211, ", %1 failed"), {Number(failed)});
    return text.c_str();
}
