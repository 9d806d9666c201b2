#include "scan/single/run_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/tavro/strings/msgbox.h"
#include "platform/win32/win32.h"
#include "scan/single/read_report.h"
#include "scan/single/scan_readers.h"

bool IsMediaReadError(DWORD error) {
    switch (error) {
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
            return true;
        default:
            return false;
    }
}

std::string ReadErrorText(DWORD error) { return TAVRO::System::Strings::SystemErrorReason(error); }

TRunReader::TRunReader(VZ_Drive* source, TScanner* scanner, ThreadStatus* status,
                       uint64_t unitBytes, bool skipBadSectors)
    : source_(source),
      scanner_(scanner),
      status_(status),
      bps_(source->BytesPerSector > 0 ? static_cast<uint64_t>(source->BytesPerSector) : 512),
      unit_(std::max<uint64_t>(unitBytes, bps_)),
      piece_(std::max<uint64_t>(unit_, kScanReadPieceBytes / unit_ * unit_)),
      skip_(skipBadSectors),
      buffer_(new (std::nothrow) uint8_t[piece_]) {}

bool TRunReader::Read(uint64_t first, uint64_t bytes, const Deliver& deliver) {
    uint64_t done = 0;
    while (done < bytes) {
        const uint64_t want = std::min(piece_, bytes - done);
        const PieceResult piece = ReadPiece(first + done, want);
        // Units that lie wholly before an unreadable sector are still handed on.
        const uint64_t usable = piece.error == 0 ? want : piece.good - piece.good % unit_;
        for (uint64_t at = 0; at < usable; at += unit_) {
            if (source_->Cancel) {
                EndAt(TScanner::ReadEnd::Cancelled, first + done + at, 0);
                return false;
            }
            if (!deliver(buffer_.get() + at, std::min(unit_, usable - at), first + done + at)) {
                EndAt(TScanner::ReadEnd::Stopped, first + done + at, 0);
                return false;
            }
        }
        if (piece.error != 0) {
            EndAt(TScanner::ReadEnd::Unreadable, first + done + piece.good, piece.error);
            return false;
        }
        done += want;
    }
    // The next reading starts elsewhere: a run of skipped sectors ends here.
    Finish();
    return true;
}

bool TRunReader::ReadWhole(uint64_t at, uint8_t* out, uint64_t bytes, DWORD* got,
                           DWORD* error) const {
    *got = 0;
    *error = 0;
    if (win32::ReadFileAt(source_->Handle, at, out, static_cast<DWORD>(bytes), got)) {
        // A short count is the end of the source: what lies past it reads as zeros.
        if (*got < bytes) std::memset(out + *got, 0, static_cast<size_t>(bytes - *got));
        return true;
    }
    *error = GetLastError();
    if (*error == 0) *error = ERROR_READ_FAULT;
    // Only whole sectors before the failure count as read.
    *got -= static_cast<DWORD>(*got % bps_);
    return false;
}

// A failed read may hold back sectors that can be read: the part before the
// failure is kept, the failing sector is tried alone and the rest is read
// again after it. A device that fails a read without saying where (nothing
// read, yet the first sector reads alone) is read one sector at a time for
// the rest of the piece. Every pass moves on by at least one sector.
TRunReader::PieceResult TRunReader::ReadPiece(uint64_t at, uint64_t bytes) {
    uint8_t* out = buffer_.get();
    uint64_t pos = 0;
    bool bySector = false;
    while (pos < bytes) {
        const uint64_t ask = bySector ? bps_ : bytes - pos;
        DWORD got = 0, error = 0;
        if (ReadWhole(at + pos, out + pos, ask, &got, &error)) {
            Finish();
            pos += ask;
            continue;
        }
        pos += got;
        if (got > 0) Finish();
        // A failure that claims the whole count read names nothing to skip.
        if (pos >= bytes) break;
        if (!IsMediaReadError(error)) return {pos, error};
        if (!bySector) {
            const bool noProgress = got == 0;
            if (ReadWhole(at + pos, out + pos, bps_, &got, &error)) {
                Finish();
                pos += bps_;
                bySector = noProgress;
                continue;
            }
            if (!IsMediaReadError(error)) return {pos, error};
        }
        if (!skip_) return {pos, error};
        std::memset(out + pos, 0, static_cast<size_t>(bps_));
        NoteBadSector((at + pos) / bps_, error);
        pos += bps_;
    }
    return {bytes, 0};
}

void TRunReader::NoteBadSector(uint64_t sector, DWORD error) {
    if (!badRun_.Continues(sector)) Finish();
    badRun_.Add(sector, 1, error);
}

void TRunReader::Finish() {
    BadRun run;
    if (!badRun_.Close(run)) return;
    const uint64_t first = run.First - std::min(run.First, source_->StartSector);
    const std::string text = SkippedRunText(first, run.Count, run.Error);
    ++scanner_->SkippedRuns;
    StatusLogWarning(status_, text.c_str());
}

void TRunReader::EndAt(TScanner::ReadEnd why, uint64_t position, DWORD error) {
    Finish();
    const uint64_t sector = position / bps_;
    scanner_->End = {why, sector - std::min(sector, source_->StartSector), error};
}
