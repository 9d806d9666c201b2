/*
 * Builds the reason text for a file whose data could not be read whole, testing the causes in a
 * fixed order and returning the first that applies. That order is: overwritten data, a first
 * cluster outside the volume, the source ending early, unreadable bytes, a cut, and last a system
 * read error. Each text is fetched from g by number with its built-in English default, and
 * LangFill puts the numbers into the %1 and %2 places. An empty string means nothing was found, so
 * the caller has to handle that case.
 */
#include "app/preview/preview_reason.h"

#include "core/tavro/strings/msgbox.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/errors.h"

namespace {

// The codes a failed read of a disk or an image gives. Any other code left
// behind by a failed recovery is no statement about the file's data.
bool IsReadFailure(DWORD code) {
    // Only these five codes count as a failed read; every other code gives no reason.
    switch (code) {
        case ERROR_NOT_READY:
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_READ_FAULT:
        case ERROR_IO_DEVICE:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string PreviewUnreadableReason(const RecoverOutcome& outcome, uint64_t size, DWORD readError) {
    // The outcome's own size wins when it is nonzero. For example, Size 0 with size 4096 makes the
    // texts say "of its 4096 bytes".
    const uint64_t whole = outcome.Size != 0 ? outcome.Size : size;
    if (outcome.Overwritten) return g(299, "its data has been overwritten by another file");
    if (outcome.FirstOutside)
        return LangFill(
            g(331, "its first cluster %1 lies outside the volume's clusters 2 to %2"),
            {std::to_string(outcome.OutsideCluster), std::to_string(outcome.LastCluster)});
    // A read that stopped at end of file gives this text even when the outcome reports no cut.
    if (outcome.Cut == RecoverCut::SourceEnds || readError == ERROR_HANDLE_EOF)
        return g(297, "the disk or image ends before it does");
    if (outcome.Unreadable != 0)
        return LangFill(g(296, "%1 bytes of its %2 bytes could not be read"),
                        {std::to_string(outcome.Unreadable), std::to_string(whole)});
    // Any cut other than SourceEnds lands here. For example, Written 1024 and whole 4096 give
    // "only 1024 bytes of its 4096 bytes".
    if (outcome.Cut != RecoverCut::None)
        return LangFill(g(298, "the volume holds only %1 bytes of its %2 bytes"),
                        {std::to_string(outcome.Written), std::to_string(whole)});
    if (IsReadFailure(readError)) return TAVRO::System::Strings::SystemErrorReason(readError);
    // The empty string here means there is no reason to show.
    return {};
}
