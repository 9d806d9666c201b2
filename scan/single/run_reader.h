// Sequential reading for the single-threaded scan's readers. A run of
// sectors is read in large pieces at its offset (positioned reads: no seek
// per buffer, and a callback that reads the device elsewhere moves nothing
// this reader relies on) and handed on one unit at a time, in order.
// Unreadable sectors become zeros and one report per run of them when
// skipping is on; otherwise the reading ends before the first unit that
// cannot be read whole. The scanner's End says why a reading ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "disk/source/bad_run.h"
#include "disk/source/vz_drive.h"
#include "scan/single/scanner.h"

// Bytes asked of the device at a time (at least one unit).
inline constexpr uint64_t kScanReadPieceBytes = 4ull << 20;

class TRunReader {
public:
    // Hands on `bytes` at device byte `position`; false stops the reading.
    using Deliver = std::function<bool(uint8_t* buffer, uint64_t bytes, uint64_t position)>;

    // unitBytes: what one delivery holds, a whole number of sectors.
    TRunReader(VZ_Drive* source, TScanner* scanner, ThreadStatus* status, uint64_t unitBytes,
               bool skipBadSectors);
    TRunReader(const TRunReader&) = delete;
    TRunReader& operator=(const TRunReader&) = delete;

    // False when the piece buffer could not be had.
    bool Ready() const { return buffer_ != nullptr; }
    // Reads `bytes` from device byte `first` (both whole sectors) and hands on
    // each unit; the last may be shorter. False when the scan must end (a
    // cancel, a stop by `deliver`, an unreadable unit); the scanner's End
    // then says where and why.
    bool Read(uint64_t first, uint64_t bytes, const Deliver& deliver);

private:
    // Reports the run of skipped sectors not yet reported.
    void Finish();
    struct PieceResult {
        uint64_t good;  // bytes from the piece's start that hold what the device holds
        DWORD error;    // 0, or why the byte at `good` cannot be read
    };
    PieceResult ReadPiece(uint64_t at, uint64_t bytes);
    bool ReadWhole(uint64_t at, uint8_t* out, uint64_t bytes, DWORD* got, DWORD* error) const;
    void NoteBadSector(uint64_t sector, DWORD error);
    void EndAt(TScanner::ReadEnd why, uint64_t position, DWORD error);

    VZ_Drive* source_;
    TScanner* scanner_;
    ThreadStatus* status_;
    uint64_t bps_;
    uint64_t unit_;
    uint64_t piece_;
    bool skip_;
    std::unique_ptr<uint8_t[]> buffer_;
    // The run of skipped sectors not yet reported (device sectors).
    BadRunGather badRun_;
};

// Whether a failed read names damaged media, which skipping may pass over
// (a device that is gone or a refused request is no bad sector).
bool IsMediaReadError(DWORD error);
// The system's text for a read error, without its closing full stop.
std::string ReadErrorText(DWORD error);
