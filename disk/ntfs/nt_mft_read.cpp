/*
 * Reads MFT records through the $MFT runlist in pieces of up to a megabyte. A piece that fails is
 * read again record by record; records that still fail become zeros, are kept in
 * drive.NtBadRecords and are reported once per run. After each read, torn records are noted, and
 * NtPrepareRecord judges BAAD marks and applies fixups before a record is used. NtRecordReader
 * keeps a window of records in a buffer shared through one spare. NtReportMarkedRecords later
 * turns the noted marks into lines.
 */
#include "disk/ntfs/nt_mft_read.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "core/tavro/errors/report.h"
#include "core/tavro/text/lang.h"
#include "disk/ntfs/nt_file_name.h"
#include "disk/ntfs/nt_record_damage.h"
#include "disk/ntfs/nt_types.h"
#include "disk/ntfs/ntfs_format.h"
#include "disk/ntfs/record.h"
#include "disk/ntfs/vz_nt_io.h"
#include "disk/source/bad_run.h"
#include "disk/source/disk_text.h"
#include "disk/source/vz_drive.h"
#include "disk/status/thread_status.h"

using namespace ntfs;

namespace {

// With 1024-byte records, one piece holds 1024 records.
constexpr size_t kPieceBytes = size_t(1) << 20;

// Volume byte position of a byte of the $MFT stream, through its runlist;
// false where the runlist does not map it.
bool MapMftByte(const VZ_Drive& drive, uint64_t streamOffset, uint64_t& position,
                uint64_t& contiguous) {
    // Walks the runlist to the run covering the cluster. With bpc 4096, offset 10000 and a run at
    // VCN 0, LCN 100, length 5: vcn is 2, position is 409600 + 10000 = 419600, and contiguous is 3
    // * 4096 - 1808 = 10480.
    const uint64_t bpc = uint64_t(drive.BytesPerCluster);
    const NtRunlistElement* rl = drive.NtMftRunlist;
    if (!rl || bpc == 0) return false;
    const uint64_t vcn = streamOffset / bpc;
    for (size_t i = 0; rl[i].length != 0; ++i) {
        const NtRunlistElement& r = rl[i];
        if (uint64_t(r.VCN) + uint64_t(r.length) <= vcn) continue;
        // A gap before the run, or a run with a negative LCN, gives no position.
        if (uint64_t(r.VCN) > vcn || r.LCN < 0) return false;
        const uint64_t into = (vcn - uint64_t(r.VCN)) * bpc + streamOffset % bpc;
        position = uint64_t(r.LCN) * bpc + into;
        // Clusters of the run from this one on; a damaged run may hold more
        // bytes than 64 bits count, and a wrapped count would stall the reader.
        const uint64_t left = uint64_t(r.length) - (vcn - uint64_t(r.VCN));
        contiguous = left > UINT64_MAX / bpc ? UINT64_MAX : left * bpc - streamOffset % bpc;
        return true;
    }
    return false;
}

using BadRuns = std::vector<std::pair<uint32_t, uint32_t>>;  // first, last; sorted, apart

// upper_bound with UINT32_MAX finds the first run starting after n, so the one before it is the
// last run starting at or before n. With bad {5,9} and n = 7, that run reaches 7.
bool KnownBad(const BadRuns& bad, uint32_t n) {
    auto it = std::upper_bound(bad.begin(), bad.end(), std::make_pair(n, UINT32_MAX));
    return it != bad.begin() && std::prev(it)->second >= n;
}

// True when a run starts inside [first, first + count), or when the run just before `first`
// reaches it. The unsigned difference is used only when it->first >= first.
bool AnyKnownBad(const BadRuns& bad, uint32_t first, uint32_t count) {
    auto it = std::lower_bound(bad.begin(), bad.end(), std::make_pair(first, uint32_t(0)));
    if (it != bad.end() && it->first - first < count) return true;
    return it != bad.begin() && std::prev(it)->second >= first;
}

// Inserts while keeping the runs sorted by their first number.
void Remember(BadRuns& bad, uint32_t first, uint32_t last) {
    bad.insert(std::upper_bound(bad.begin(), bad.end(), std::make_pair(first, last)),
               {first, last});
}

// The buffer of the reader that ended last, kept for the next one: a fresh
// megabyte costs a page fault per 4 KiB page as the first read fills it, and
// where faults are slow (a virtual machine) they cost more than the read.
class SpareBuffer {
public:
    // A spare is handed out only when asked for and at least `bytes` long. `capacity` then reports
    // its real size, which may be larger. Otherwise a new buffer is allocated, and a failed
    // allocation throws std::bad_alloc.
    std::unique_ptr<uint8_t[]> Take(size_t bytes, size_t& capacity, bool spare) {
        if (spare) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (buffer_ && bytes_ >= bytes) {
                capacity = bytes_;
                return std::move(buffer_);
            }
        }
        capacity = bytes;
        return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
    }
    // Of the held buffer and the returned one, the larger is kept; the other is freed when its
    // unique_ptr goes.
    void GiveBack(std::unique_ptr<uint8_t[]> buffer, size_t capacity) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (buffer && (!buffer_ || capacity > bytes_)) {
            buffer_ = std::move(buffer);
            bytes_ = capacity;
        }
    }

private:
    std::mutex mutex_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t bytes_ = 0;
};

SpareBuffer g_spare;

void ReportRun(VZ_Drive& drive, uint32_t first, uint32_t last) {
    std::string text = "VZ_Drive::NtGetMftRecord=> ";
    text += first == last
                ? "MFT record " + std::to_string(first) + " cannot be read and is left out."
                : "MFT records " + std::to_string(first) + " to " + std::to_string(last) +
                      " cannot be read and are left out.";
    ReportError(&drive, text.c_str());
}

// Reads the records one by one; those that fail are zeros, remembered and
// reported once per run.
void ReadOneByOne(VZ_Drive& drive, uint32_t first, uint32_t count, uint8_t* out) {
    // Closing the failing run records it and reports it once. When nothing was gathered, nothing
    // is recorded or reported.
    const size_t R = size_t(drive.MftRecordSize);
    BadRunGather failing;
    auto endRun = [&] {
        BadRun run;
        if (!failing.Close(run)) return;
        const uint32_t runFirst = uint32_t(run.First),
                       runLast = uint32_t(run.First + run.Count - 1);
        Remember(drive.NtBadRecords, runFirst, runLast);
        ReportRun(drive, runFirst, runLast);
    };
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t n = first + k;
        uint8_t* record = out + size_t(k) * R;
        // Known bad records are not read again, and they end the current run, so no run is
        // reported twice.
        if (KnownBad(drive.NtBadRecords, n)) {
            std::memset(record, 0, R);
            endRun();
            continue;
        }
        if (NtReadMftStream(drive, uint64_t(n) * R, record, R, true)) {
            endRun();
            continue;
        }
        std::memset(record, 0, R);
        failing.Add(n, 1, 0);
    }
    endRun();
}

}  // namespace

bool NtRecordUnreadable(const VZ_Drive& drive, uint32_t n) {
    return KnownBad(drive.NtBadRecords, n);
}

// Keeps drive.NtTornRecords sorted by number with one entry per record. The entry's stride is
// updated, it is removed when the record no longer shows a tear (stride 0), or it is inserted.
void NtNoteTear(VZ_Drive& drive, uint32_t n, const uint8_t* record, size_t size) {
    auto& torn = drive.NtTornRecords;
    const uint32_t stride = uint32_t(layout::MftTornStride(record, size));
    auto it = std::lower_bound(torn.begin(), torn.end(), std::make_pair(n, uint32_t(0)));
    const bool noted = it != torn.end() && it->first == n;
    if (noted && stride)
        it->second = stride;
    else if (noted)
        torn.erase(it);
    else if (stride)
        torn.insert(it, {n, stride});
}

uint32_t NtTornStride(const VZ_Drive& drive, uint32_t n) {
    const auto& torn = drive.NtTornRecords;
    auto it = std::lower_bound(torn.begin(), torn.end(), std::make_pair(n, uint32_t(0)));
    return it != torn.end() && it->first == n ? it->second : 0;
}

// Bytes the runlist does not map read as zeros up to the end of their cluster. A read failure ends
// the call at once; `quiet` chooses the reader that does not report.
bool NtReadMftStream(VZ_Drive& drive, uint64_t offset, uint8_t* out, size_t len, bool quiet) {
    while (len) {
        uint64_t position = 0, contiguous = 0;
        size_t take;
        if (!MapMftByte(drive, offset, position, contiguous)) {
            const uint64_t bpc = uint64_t(drive.BytesPerCluster);
            take = size_t(std::min<uint64_t>(len, bpc - offset % bpc));
            std::memset(out, 0, take);
        } else {
            take = size_t(std::min<uint64_t>(len, contiguous));
            // A zero `contiguous` would make no progress and loop forever.
            if (take == 0) return false;
            if (!(quiet ? NtReadVolumeQuiet : NtReadVolumeBytes)(drive, position, out, take))
                return false;
        }
        out += take;
        offset += take;
        len -= take;
    }
    return true;
}

// Returns false only when the drive lacks a runlist, a usable record size or a cluster size.
// Otherwise it returns true, with unreadable records left as zeros.
bool NtReadMftRecords(VZ_Drive& drive, uint32_t first, uint32_t count, uint8_t* out) {
    const size_t R = drive.MftRecordSize > 0 ? size_t(drive.MftRecordSize) : 0;
    if (!drive.NtMftRunlist || R < layout::kMftHeaderMin || drive.BytesPerCluster <= 0)
        return false;
    const uint32_t piece = NtRecordsPerPiece(R);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(piece, count - done);
        uint8_t* at = out + size_t(done) * R;
        // A piece over a known bad spot goes record by record straight away:
        // the bad sectors are not read again.
        if (AnyKnownBad(drive.NtBadRecords, first + done, n) ||
            !NtReadMftStream(drive, uint64_t(first + done) * R, at, size_t(n) * R, true))
            ReadOneByOne(drive, first + done, n, at);
        done += n;
    }
    // The records are as the volume holds them, their fixups not applied:
    // only now does a tear show.
    for (uint32_t k = 0; k < count; ++k) NtNoteTear(drive, first + k, out + size_t(k) * R, R);
    return true;
}

// Returns true for any record not signed BAAD. For a BAAD record, its mark is noted once per
// number (the first verdict stays), unnamed, and true is returned only when the record is Taken.
bool NtTakeBadMark(VZ_Drive& drive, uint32_t number, uint8_t* record, size_t size) {
    if (size < layout::kMftHeaderMin || Le32(record) != layout::kMftBadSignature) return true;
    const layout::MftBadMark mark = layout::MftTakeBadMark(record, size);
    auto& marked = drive.NtMarkedRecords;
    auto it = std::lower_bound(
        marked.begin(), marked.end(), number,
        [](const VZ_Drive::NtMarkedRecord& m, uint32_t n) { return m.number < n; });
    if (it == marked.end() || it->number != number)
        marked.insert(it, {number, uint8_t(mark), false});
    return mark == layout::MftBadMark::Taken;
}

// Short-circuit order: a BAAD record that is not taken fails before its signature is checked.
// Fixups are applied in place only to a record that passed the earlier checks.
bool NtPrepareRecord(VZ_Drive& drive, uint32_t number, uint8_t* record, size_t size) {
    return size >= layout::kMftHeaderMin && NtTakeBadMark(drive, number, record, size) &&
           Le32(record) == layout::kMftSignature && layout::MftApplyFixupsInUse(record, size);
}

// Empty when the number does not fit, the record cannot be had, or it gives no name.
std::string NtFirstNameOf(VZ_Drive& drive, uint64_t n) {
    const size_t R = size_t(drive.MftRecordSize);
    const uint8_t* r = NtRecordNumberFits(n) ? drive.NtGetMftRecord(uint32_t(n)) : nullptr;
    if (!r) return {};
    // A copy: the names in extension records move the window.
    std::vector<uint8_t> record(r, r + R);
    NtFileNameValue value;
    char name[kNtNameBufferSize];
    return NtFindFileName(drive, record.data(), n, value, name, sizeof name) ? name : "";
}

// 42 with "a.txt" gives "42 (a.txt)"; with an empty name it gives "42".
std::string NtRecordInLine(uint64_t n, const std::string& name) {
    return std::to_string(n) + (name.empty() ? "" : " (" + name + ")");
}

namespace {

// The name a record left out still gives, its fixups applied unchecked: a
// torn write spoils a few bytes, seldom the name.
std::string NameInLeftOut(VZ_Drive& drive, uint32_t n, std::vector<uint8_t>& raw) {
    // The signature is written as a FILE record's so that the name search reads the record.
    layout::MftApplyFixups(raw.data(), raw.size());
    PutLe32(raw.data(), layout::kMftSignature);
    NtFileNameValue value;
    char name[kNtNameBufferSize];
    return NtFindFileName(drive, raw.data(), n, value, name, sizeof name) ? name : "";
}

std::string MarkedRecordLine(VZ_Drive& drive, uint32_t n, layout::MftBadMark mark) {
    using layout::MftBadMark;
    const size_t R = size_t(drive.MftRecordSize);
    std::vector<uint8_t> raw(R);
    uint64_t base = 0;
    // Read again as it is on the disk: the copy that was judged may be gone.
    if (!KnownBad(drive.NtBadRecords, n) &&
        NtReadMftStream(drive, uint64_t(n) * R, raw.data(), R, true))
        base = Le64(raw.data() + kRecBaseRecord) & layout::kMftRecordNumberMask;
    if (mark == MftBadMark::Taken)
        return LangFill(DiskText(270,
                                 "MFT record %1 is marked BAAD, but its update sequence and "
                                 "attributes check out: it is read like any other record."),
                        {NtRecordInLine(n, NtFirstNameOf(drive, base ? base : n))});
    const bool sequence = mark == MftBadMark::UpdateSequence;
    // A base reference marks an extension record, so the line names the file it belonged to.
    if (base) {
        const std::string owner = NtRecordInLine(base, NtFirstNameOf(drive, base));
        return sequence ? LangFill(DiskText(273,
                                            "MFT record %1 is marked BAAD and its update sequence "
                                            "does not check out: the attributes it holds of the "
                                            "file in record %2 are left out."),
                                   {std::to_string(n), owner})
                        : LangFill(DiskText(274,
                                            "MFT record %1 is marked BAAD and its attributes do "
                                            "not check out: the attributes it holds of the file "
                                            "in record %2 are left out."),
                                   {std::to_string(n), owner});
    }
    // `raw` holds the bytes read again, or zeros when they could not be read.
    const std::string record = NtRecordInLine(n, NameInLeftOut(drive, n, raw));
    return sequence ? LangFill(DiskText(271,
                                        "MFT record %1 is marked BAAD and its update sequence "
                                        "does not check out: the record is left out, and with "
                                        "it its file's name and data."),
                               {record})
                    : LangFill(DiskText(272,
                                        "MFT record %1 is marked BAAD and its attributes do not "
                                        "check out: the record is left out, and with it its "
                                        "file's name and data."),
                               {record});
}

}  // namespace

// Lines for Taken records go to the status info log, and only when one is given. Other marks go
// out as errors. Damaged records are reported last, but not after an allocation failure.
void NtReportMarkedRecords(VZ_Drive& drive, const ThreadStatus* status) {
    if (drive.MftRecordSize < int32_t(layout::kMftHeaderMin)) return;
    const bool informs = status != nullptr && status->LogInfo != nullptr;
    try {
        // Looking for a name may meet marked records not named yet: they
        // get their line in turn. Each is named once, so this ends.
        for (;;) {
            auto& marked = drive.NtMarkedRecords;
            // When nothing logs info, Taken records stay unnamed and are not looked for.
            auto it = std::find_if(
                marked.begin(), marked.end(), [informs](const VZ_Drive::NtMarkedRecord& m) {
                    return !m.named &&
                           (informs || layout::MftBadMark(m.mark) != layout::MftBadMark::Taken);
                });
            if (it == marked.end()) break;
            // MarkedRecordLine may insert into `marked` and make `it` invalid, so the number and
            // mark are copied first.
            const uint32_t n = it->number;
            const layout::MftBadMark mark = layout::MftBadMark(it->mark);
            const std::string line = MarkedRecordLine(drive, n, mark);
            // The lookups may have added records: found again by number.
            for (auto& m : marked)
                if (m.number == n) m.named = true;
            // A record read whole despite its mark loses nothing.
            if (mark == layout::MftBadMark::Taken)
                StatusLogInfo(status, line.c_str());
            else
                ReportError(&drive, line.c_str());
        }
    } catch (const std::bad_alloc&) {
        // The lines wait for the next call.
        return;
    }
    NtReportDamagedRecords(drive);
}

// With 4096-byte records this gives 256. A record larger than a piece, or a size of 0, gives 1.
uint32_t NtRecordsPerPiece(size_t recordSize) {
    return recordSize ? uint32_t(std::max<size_t>(1, kPieceBytes / recordSize)) : 1;
}

// Without a sane record size no buffer is taken, and Get always returns null.
NtRecordReader::NtRecordReader(VZ_Drive& drive, uint32_t room, bool spare)
    : drive_(drive),
      size_(drive.MftRecordSize > 0 ? size_t(drive.MftRecordSize) : 0),
      room_(std::max(room, 1u)) {
    // Throws std::bad_alloc like the other tables of a listing.
    if (size_ >= layout::kMftHeaderMin) buffer_ = g_spare.Take(size_ * room_, capacity_, spare);
}

// The buffer goes back as the spare for the next reader.
NtRecordReader::~NtRecordReader() { g_spare.GiveBack(std::move(buffer_), capacity_); }

// A record outside the window refills it from n, up to `last`, the record count and `room`. With n
// 100, last 150 and room 256 that is 51 records. When last is below n, one record is read. count_
// is cleared first, so a failed read leaves the window empty.
uint8_t* NtRecordReader::Get(uint32_t n, uint32_t last) {
    if (!buffer_ || n >= drive_.NtRecordCount) return nullptr;
    if (!Holds(n)) {
        const uint64_t end =
            std::min<uint64_t>({uint64_t(last) + 1, drive_.NtRecordCount, uint64_t(n) + room_});
        const uint32_t count = end > n ? uint32_t(end - n) : 1;
        count_ = 0;
        if (!NtReadMftRecords(drive_, n, count, buffer_.get())) return nullptr;
        start_ = n;
        count_ = count;
    }
    uint8_t* record = buffer_.get() + size_t(n - start_) * size_;
    // Null when the record is BAAD and not taken, is not a FILE record, or its fixups fail.
    return NtPrepareRecord(drive_, n, record, size_) ? record : nullptr;
}
