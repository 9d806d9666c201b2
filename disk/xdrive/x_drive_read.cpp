// Reading whole sectors: per-thread positions, pieces of one read unit, and
// unreadable pieces turned into zeros when bad sectors are to be skipped.
#include <cstring>
#include <string>

#include "core/tavro/strings/msgbox.h"
#include "disk/xdrive/x_drive.h"
#include "platform/win32/errors.h"
#include "platform/win32/win32.h"

namespace {

// The longest request that is tried in one call before it is read piece by
// piece.
constexpr uint64_t kWholeReadLimit = 1ull << 30;

}  // namespace

namespace ZEMTA {

std::shared_ptr<X_SourceReader> X_Drive::CurrentReader() {
    std::lock_guard<std::mutex> hold(readerLock_);
    return reader_;
}

void X_Drive::ResetPositions(uint64_t position) {
    std::lock_guard<std::mutex> hold(positionLock_);
    positions_.clear();
    loadPosition_ = position;
    badRun_.Clear();
}

uint64_t X_Drive::Position() {
    std::lock_guard<std::mutex> hold(positionLock_);
    auto it = positions_.find(std::this_thread::get_id());
    return it == positions_.end() ? loadPosition_ : it->second;
}

bool X_Drive::Seek(uint64_t position) {
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a position no source has
        ReportError("X_Drive::Seek", UnicodeString(), false);
        return false;
    }
    std::lock_guard<std::mutex> hold(positionLock_);
    positions_[std::this_thread::get_id()] = position;
    return true;
}

bool X_Drive::Read(void* buffer, int32_t sectors) {
    uint64_t at = Position();
    if (!ReadAt(at, buffer, sectors)) return false;
    if (sectors > 0) {
        std::lock_guard<std::mutex> hold(positionLock_);
        positions_[std::this_thread::get_id()] =
            at + static_cast<uint64_t>(sectors) * BytesPerSector;
    }
    return true;
}

bool X_Drive::ReadAt(uint64_t position, void* buffer, int32_t sectors) {
    if (sectors <= 0) return true;
    if (BytesPerSector <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportError("X_Drive::Read", UnicodeString(), false);
        return false;
    }
    uint64_t bytes = static_cast<uint64_t>(sectors) * static_cast<uint64_t>(BytesPerSector);
    if (position > static_cast<uint64_t>(INT64_MAX) - bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportError("X_Drive::Seek", UnicodeString(), false);
        return false;
    }
    return ReadPieces(position, static_cast<uint8_t*>(buffer), bytes);
}

// The report of an unreadable piece, once per run of bad sectors: a piece
// that begins inside or right after the run reported last only extends it,
// so a failing area read piece after piece (or read again) is one report,
// and the report says where the run begins.
void X_Drive::ReportUnreadable(uint64_t position, uint64_t bytes) {
    const DWORD code = GetLastError();
    {
        std::lock_guard<std::mutex> hold(positionLock_);
        if (badRun_.Add(position, bytes, code)) return;
    }
    std::string message = TAVRO::System::Strings::SystemErrorText(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    message += " (sector " + std::to_string(position / static_cast<uint64_t>(BytesPerSector)) + ")";
    ReportError("X_Drive::Read", UnicodeString::FromAnsi(message.c_str()), false);
    SetLastError(code);
}

// One call for the whole request first: a long sequential read costs one
// call, not one per read unit. Only when it fails are the read units tried
// one by one, each the last holding the rest. A piece that cannot be read
// is reported; with SkipBadSectors it becomes zeros and the read goes on,
// otherwise the read fails. A short read (the end of the source) leaves
// zeros, never stale bytes.
bool X_Drive::ReadPieces(uint64_t position, uint8_t* out, uint64_t bytes) {
    auto reader = CurrentReader();
    if (!reader) {
        // A closed drive has no sectors, bad or good: skipping does not apply.
        SetLastError(ERROR_INVALID_HANDLE);
        ReportError("X_Drive::Read", UnicodeString(), false);
        return false;
    }
    if (bytes <= kWholeReadLimit) {
        uint32_t got = 0;
        if (reader->ReadAt(position, out, static_cast<uint32_t>(bytes), &got)) {
            if (got < bytes) std::memset(out + got, 0, static_cast<size_t>(bytes - got));
            return true;
        }
    }
    const uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    const uint64_t unit = static_cast<uint64_t>(ReadUnit > 0 ? ReadUnit : 1) * bps;
    for (uint64_t done = 0; done < bytes;) {
        const uint64_t piece = bytes - done < unit ? bytes - done : unit;
        uint32_t got = 0;
        bool ok = reader->ReadAt(position + done, out + done, static_cast<uint32_t>(piece), &got);
        if (!ok) {
            ReportUnreadable(position + done, piece);
            if (!SkipBadSectors.load()) return false;
            got = 0;
        }
        if (got < piece) std::memset(out + done + got, 0, static_cast<size_t>(piece - got));
        done += piece;
    }
    return true;
}

}  // namespace ZEMTA
