// Opening a source: the open string, the sector size, the boot sector and
// the geometry.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/tavro/memory/valloc.h"
#include "disk/source/boot_fields.h"
#include "disk/source/disk_text.h"
#include "disk/source/source_open.h"
#include "disk/xdrive/x_drive.h"
#include "platform/win32/win32.h"

namespace ZEMTA {

using TAVRO::System::Memory::valloc;
using TAVRO::System::Memory::vfree;

namespace {

const char* const kBootWhere = "X_Drive::ReadBootSectorAndDetectFileSystem";
// Target bytes per read unit. OpenAndMeasure turns this into a sector count: 512-byte sectors give
// 16 sectors, 4096-byte sectors give 2, and sectors of 8192 bytes or more give 1.
constexpr uint32_t kReadUnitBytes = 8192;

// Holds a valloc block for one scope and vfrees it on exit, so every return path of
// ReadBootSectorAndDetectFileSystem releases the boot buffer.
struct ValBlock {
    explicit ValBlock(uint32_t size) : p(static_cast<uint8_t*>(valloc(size))) {}
    ~ValBlock() { vfree(p); }
    uint8_t* p;
};

// The scan reader's side of the opening: reads at the loading thread's own
// position, and reports that name the operation.
class XOpening final : public SourceOpening {
public:
    explicit XOpening(X_Drive& drive) : d_(drive) {}

    HANDLE SourceHandle() override { return d_.Handle.load(); }
    bool Rewind() override { return d_.Seek(0); }
    int DetectSectorSize(void* buffer) override { return d_.DetectSectorSize(buffer); }
    // The product StartSector*bps must stay within INT64_MAX, because Seek rejects anything beyond
    // it. With 512-byte sectors, any StartSector above INT64_MAX/512 fails here with its own
    // report.
    bool SeekToStart() override {
        const uint64_t bps = static_cast<uint64_t>(d_.BytesPerSector);
        if (d_.StartSector > static_cast<uint64_t>(INT64_MAX) / bps) {
            SetLastError(ERROR_INVALID_PARAMETER);
            d_.ReportError("X_Drive::Seek", UnicodeString(), false);
            return false;
        }
        return d_.Seek(d_.StartSector * bps);
    }
    // ReadUnit is fixed at 16 sectors before the measured value exists, because OpenAndMeasure
    // sets it only after opening. A read that falls back to pieces during opening then still has a
    // usable unit size.
    bool ReadSector(uint8_t* buffer) override {
        d_.ReadUnit = 16;
        return d_.Read(buffer, 1);
    }
    bool ReadSectorAt(uint64_t offset, uint8_t* buffer) override {
        // A copy no source could hold is passed over without a report.
        const uint64_t bps = static_cast<uint64_t>(d_.BytesPerSector);
        // The offset counts sectors from the partition start. The test runs first and
        // short-circuits, so a sum whose byte position would pass INT64_MAX returns false without
        // calling ReadAt, and therefore without a report.
        return offset <= static_cast<uint64_t>(INT64_MAX) / bps - d_.StartSector &&
               d_.ReadAt((d_.StartSector + offset) * bps, buffer, 1);
    }
    int32_t ReadBootSector() override {
        return d_.ReadBootSectorAndDetectFileSystem() ? d_.FileSystem.load() : FS_NOT_LOADED;
    }
    // Translates each opening failure into the drive's own report. The three size failures share
    // one text under TranslateBootSector. The two size-query failures report under GetDriveSize
    // with an empty text.
    void Report(OpenFailure failure) override {
        const char16_t* text15 = u"Cannot detect partition size. Unknown or damaged partition.";
        switch (failure) {
            case OpenFailure::NoBootBuffer:
                d_.ReportError(kBootWhere, UnicodeString(u"Cannot allocate memory for bootsector"),
                               false);
                return;
            case OpenFailure::NoSectorSize:
                d_.ReportError(
                    kBootWhere,
                    UnicodeString(
                        u"Cannot detect sector size. may be physical drive is damaged..."),
                    false);
                return;
            case OpenFailure::NoStartPosition:
                d_.ReportError(kBootWhere,
                               UnicodeString(u"ReadBootSectorAndDetectFileSystem: Cannot seek to "
                                             u"partition offset"),
                               false);
                return;
            case OpenFailure::UnusableBootSector:
            case OpenFailure::UnusableDiskSectorSize:
            case OpenFailure::StartPastDiskEnd:
                d_.ReportError("X_Drive::TranslateBootSector", UnicodeString(text15), false);
                return;
            case OpenFailure::NoImageSize:
            case OpenFailure::NoDiskGeometry:
                d_.ReportError("X_Drive::GetDriveSize", UnicodeString(), false);
                return;
        }
    }

private:
    X_Drive& d_;
};

}  // namespace

X_Drive::X_Drive() : DriveGeometry(kXOpening) {}

// The reader built over the handle is dropped before CloseHandle, so the reader no longer holds
// the handle when it closes.
X_Drive::~X_Drive() {
    if (Handle.load()) {
        ReportError("X_Drive::~X_Drive", UnicodeString(u"Source is not closed. Closing hard."),
                    false);
        FileSystem = FS_NOT_LOADED;
        reader_.reset();
        CloseHandle(Handle.exchange(nullptr));
    }
    if (FatTable) {
        ReportError("X_Drive::~X_Drive",
                    UnicodeString(u"File allocation data (FAT) is not freed. Releasing hard."),
                    false);
        vfree(FatTable);
        FatTable = nullptr;
    }
}

// reader_ is reset under readerLock_, so CurrentReader hands other threads either null or a
// shared_ptr copy that keeps the old reader alive until they finish. The exchange hands the handle
// to exactly one closer.
void X_Drive::Close() {
    FileSystem = FS_NOT_LOADED;
    {
        std::lock_guard<std::mutex> hold(readerLock_);
        reader_.reset();
    }
    HANDLE h = Handle.exchange(nullptr);
    if (h) CloseHandle(h);
    vfree(FatTable);
    FatTable = nullptr;
}

bool X_Drive::LoadDisk(const X_SOURCE* source, uint32_t mode) {
    return Load(source->Identity(), mode);
}

bool X_Drive::LoadDisk(const VZ_Source* source, uint32_t mode) { return Load(*source, mode); }

// Ready drops to 0 first, so threads waiting on it do not read geometry while a reload rewrites
// it.
bool X_Drive::Load(const VZ_Source& s, uint32_t mode) {
    Ready = 0;
    if (Handle.load()) Close();  // loaded again: the old handle must not leak
    Source.DriveLetter = s.DriveLetter;
    Source.PhysicalNumber = s.PhysicalNumber;
    Source.StartSector = s.StartSector;
    Source.Flags = s.Flags;
    BeginLoad(s.Flags, s.StartSector);
    InSectorOffset = 0;
    // A file that is also a device source is refused before any name is copied or handle opened.
    if ((s.Flags & VZ_FILE) && IsDeviceSource(s.Flags)) {
        ReportError("X_Drive::LoadDisk",
                    UnicodeString(u"Mode VZ_PHYSICAL|VZ_FILE is unsupported for now ..."), false);
        return false;
    }
    // The error code is chosen by cause. If the stored name is null after the failure, the cause
    // is memory. Otherwise a given name counts as too long. With no name at all, VZ_FILE was set
    // without one.
    if ((s.Flags & VZ_FILE) && !Source.SetImageFileName(s.ImageFileName)) {
        SetLastError(!Source.ImageFileName ? ERROR_NOT_ENOUGH_MEMORY
                     : s.ImageFileName     ? ERROR_FILENAME_EXCED_RANGE
                                           : ERROR_INVALID_PARAMETER);
        ReportError("X_Drive::LoadDisk", UnicodeString(), false);
        return false;
    }
    MakeOpenString(&Source);
    // Mode 0 requests unbuffered sequential access and 1 requests random access. Any other value
    // is passed to CreateFileW as its flag word unchanged.
    DWORD flags = mode == 0   ? (FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN)
                  : mode == 1 ? FILE_FLAG_RANDOM_ACCESS
                              : mode;
    // Read-only access that shares reading and writing, so other users of the disk or image are
    // not locked out.
    HANDLE h = CreateFileW(OpenString.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    // Failure can appear here as either INVALID_HANDLE_VALUE or null. Both leave Handle null
    // before the report.
    if (h == INVALID_HANDLE_VALUE || h == nullptr) {
        Handle = nullptr;
        ReportError("X_Drive::LoadDisk", UnicodeString(), false);
        return false;
    }
    Handle = h;
    {
        std::lock_guard<std::mutex> hold(readerLock_);
        reader_ = MakeHandleReader(h, OpenString.ToNarrow());
    }
    // Clears every thread's position and starts unpositioned threads at byte 0 of the source,
    // where the opening probes the sector size.
    ResetPositions(0);
    // A failed measurement goes through Close, which releases the handle and reader created just
    // above.
    if (!OpenAndMeasure()) {
        Close();
        return false;
    }
    // Clusters are placed as the listing places them: where the volume shows
    // a FAT field wrong, the one its bytes confirm is taken. Quiet reads: a
    // sector that cannot be read only tells nothing.
    if (layout::IsFatCode(FileSystem))
        SettleFatPlacement(
            *this, FileSystem, [this](uint64_t offset, uint8_t* out, uint64_t bytes) {
                // Offsets are relative to the partition start: base is StartSector*BytesPerSector.
                // The lambda calls the reader directly, not ReadAt, so nothing is reported and
                // nothing is zero-filled. It succeeds only when every requested byte arrives.
                // Requests over 32 bits, or offsets that would overflow past base, fail.
                const auto reader = CurrentReader();
                const uint64_t base = StartSector * static_cast<uint64_t>(BytesPerSector);
                uint32_t got = 0;
                return reader && bytes <= UINT32_MAX && offset <= UINT64_MAX - base &&
                       reader->ReadAt(base + offset, out, static_cast<uint32_t>(bytes), &got) &&
                       got == bytes;
            });
    // Set last, after every geometry field other threads read.
    Ready = 1;
    return true;
}

// A source may end before its volume does (a dump of a failing disk, a
// partition cut short, a damaged size in the boot sector): it opens with one
// report of how far the volume reaches, its size is what it holds, and the
// clusters stay the volume's.
bool X_Drive::OpenAndMeasure() {
    XOpening io(*this);
    const int32_t fs = OpenVolume(kXOpening, io, *this);
    if (fs == FS_NOT_LOADED) return false;
    FileSystem = fs;
    // If TotalSectors falls short of VolumeSectors, the short source is reported. QuerySourceSize
    // clears ReportShortSource to silence this.
    if (TotalSectors < VolumeSectors && ReportShortSource)
        ReportError(
            "X_Drive::GetDriveSize",
            UnicodeString::FromAnsi(
                ShortSourceText(VolumeSectors, static_cast<uint64_t>(BytesPerSector), SourceBytes)
                    .c_str()),
            false);
    ReadUnit = BytesPerSector >= static_cast<int32_t>(kReadUnitBytes)
                   ? 1
                   : kReadUnitBytes / BytesPerSector;
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    // After the overflow check, unpositioned threads start at the partition's first byte. For
    // example, StartSector 2048 with 512-byte sectors gives 1048576.
    if (StartSector > UINT64_MAX / bps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportError("X_Drive::Seek", UnicodeString(), false);
        return false;
    }
    ResetPositions(StartSector * bps);
    return true;
}

void X_Drive::MakeOpenString(const X_SOURCE* source) {
    OpenString = UnicodeString::FromAnsi(OpenStringOf(source->Identity()).c_str());
}

// Trials at the loading thread's position, which none of them moves.
int X_Drive::DetectSectorSize(void* buffer) {
    // Every trial reads through the reader at the loading thread's position, so no position moves.
    // BytesPerSector changes only on a positive size. The result is -1 when there is no reader.
    auto reader = CurrentReader();
    if (!reader) return -1;
    const uint64_t at = Position();
    const int size = ProbeSectorSize(kXOpening, [&](uint32_t bytes) {
        uint32_t got = 0;
        return reader->ReadAt(at, buffer, bytes, &got);
    });
    if (size > 0) BytesPerSector = size;
    return size;
}

bool X_Drive::ReadBootSectorAndDetectFileSystem() {
    ValBlock buffer(VZ_BOOT_BUFFER_SIZE);
    XOpening io(*this);
    const int32_t fs = LoadBootSector(kXOpening, io, Source.Identity(), buffer.p, *this);
    if (fs == FS_NOT_LOADED) return false;
    FileSystem = fs;
    return true;
}

namespace {

// Both source descriptions load through the same steps.
template <class Source>
X_SourceSize QuerySizeOf(const Source* source) {
    // A temporary drive loads the source in mode 0. If the load fails, out stays {0, 0}. On
    // success the drive is closed before destruction, so the destructor's "not closed" report
    // never fires.
    X_Drive drive;
    drive.ReportShortSource = 0;  // the drive that reads the source says it
    X_SourceSize out{0, 0};
    if (drive.LoadDisk(source, 0)) {
        out = {static_cast<uint32_t>(drive.BytesPerSector),
               static_cast<uint32_t>(drive.BytesPerCluster)};
        drive.Close();
    }
    return out;
}

}  // namespace

X_SourceSize X_Drive::QuerySourceSize(const X_SOURCE* source) { return QuerySizeOf(source); }

X_SourceSize X_Drive::QuerySourceSize(const VZ_Source* source) { return QuerySizeOf(source); }

uint16_t X_Drive::FatSectorsPerFat16() const { return FatFields.sectorsPerFat16; }
uint32_t X_Drive::FatSectorsPerFat32() const { return FatFields.sectorsPerFat32; }

// Returns 0 while the sector size is unknown, and saturates at UINT64_MAX instead of wrapping. For
// example, 1000000 sectors of 512 bytes gives 512000000.
uint64_t X_Drive::VolumeBytes() const {
    if (BytesPerSector <= 0) return 0;
    uint64_t bps = static_cast<uint64_t>(BytesPerSector);
    return TotalSectors > UINT64_MAX / bps ? UINT64_MAX : TotalSectors * bps;
}

}  // namespace ZEMTA
