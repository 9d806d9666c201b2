// Records of $MFT by number: read quietly in large pieces along its runlist,
// so that a listing reads the table at the disk's speed and a bad spot costs
// only the records it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class VZ_Drive;
struct ThreadStatus;

// Reads records first .. first + count - 1 of $MFT into out (count records of
// the drive's record size). Bytes the runlist does not map read as zeros. A
// piece that cannot be read is read again record by record; a record that
// still cannot be read comes out as zeros (it then fails its signature check)
// and is remembered, so it is never read again, and each run of such records
// is reported once. False only without a runlist or a record size.
bool NtReadMftRecords(VZ_Drive& drive, uint32_t first, uint32_t count, uint8_t* out);

// Whether record n was found unreadable by NtReadMftRecords (it reads as zeros).
bool NtRecordUnreadable(const VZ_Drive& drive, uint32_t n);

// Notes what record n, just read from the volume as `record`, tells of a
// tear (layout::MftTornStride), in place of what an earlier read told.
// NtReadMftRecords notes every record it reads.
void NtNoteTear(VZ_Drive& drive, uint32_t n, const uint8_t* record, size_t size);
// The first torn stride of record n as it was last read by number; 0 when
// it was not torn.
uint32_t NtTornStride(const VZ_Drive& drive, uint32_t n);

// Reads len bytes of the $MFT stream from offset, through the runlist; bytes
// the runlist does not map read as zeros. Quiet: a failure is not reported.
bool NtReadMftStream(VZ_Drive& drive, uint64_t offset, uint8_t* out, size_t len, bool quiet);

// A record as the record window hands it out: signature "FILE", bytes in use
// within the record and not below the update sequence, fixups applied. A
// record `number` marked "BAAD" is taken when it checks out (its mark is
// then taken off this copy) and is remembered either way, for
// NtReportMarkedRecords.
bool NtPrepareRecord(VZ_Drive& drive, uint32_t number, uint8_t* record, size_t size);

// The "BAAD" part of NtPrepareRecord, for records read otherwise: true
// unless record `number` is marked and does not check out.
bool NtTakeBadMark(VZ_Drive& drive, uint32_t number, uint8_t* record, size_t size);

// One line for each record marked "BAAD" met since it was last called and
// never named before: that it is read like any other, or what is left out
// with it, naming its file where a name can be found. A record that checks
// out is good news, an information line through the status's log; without
// a status its line waits for a call that has one. A record left out is an
// error line (the error dispatch). Then the lines of the damaged records
// noted since (nt_record_damage.h). Finding the names moves the record
// window: called at the end of the listing's operations, never while a
// caller holds a record of the window.
void NtReportMarkedRecords(VZ_Drive& drive, const ThreadStatus* status = nullptr);

// The first name of the file of record n, through the record window (which
// moves); "" when it has none that can be read.
std::string NtFirstNameOf(VZ_Drive& drive, uint64_t n);

// Record n as a line names it: "n", or "n (name)" with a name.
std::string NtRecordInLine(uint64_t n, const std::string& name);

// Records per read of a forward walk over $MFT: about 1 MiB of them.
uint32_t NtRecordsPerPiece(size_t recordSize);

// Consecutive records for a walk that goes mostly forward (the folder tree
// visits every record in order, a listing the children of a folder): a miss
// reads a whole run of records at once.
class NtRecordReader {
public:
    // room: records the buffer holds (at least 1). With `spare`, the buffer
    // of the reader that ended last is taken when it is large enough: the
    // listings, one folder after another, then fill one buffer, not a fresh
    // one each. Throws std::bad_alloc.
    NtRecordReader(VZ_Drive& drive, uint32_t room, bool spare = true);
    ~NtRecordReader();
    NtRecordReader(const NtRecordReader&) = delete;
    NtRecordReader& operator=(const NtRecordReader&) = delete;
    // Record n, prepared, or NULL. A miss reads records n .. last (at most
    // room of them, never past the record count). The record stays valid
    // until the next miss.
    uint8_t* Get(uint32_t n, uint32_t last);
    // Whether record n is in the buffer (Get reads nothing for it).
    bool Holds(uint32_t n) const { return n >= start_ && n - start_ < count_; }
    // Record n as read, prepared or not (a record that cannot be prepared
    // still tells in its header what it was), while the buffer holds it;
    // NULL otherwise.
    const uint8_t* Raw(uint32_t n) const {
        return buffer_ && Holds(n) ? buffer_.get() + size_t(n - start_) * size_ : nullptr;
    }

private:
    VZ_Drive& drive_;
    size_t size_;
    uint32_t room_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;  // bytes of buffer_, at least size_ * room_
    uint32_t start_ = 0, count_ = 0;
};
