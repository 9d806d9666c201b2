// The source reader of the multithreaded scan engine: opens a logical drive,
// a physical disk, a CD-ROM drive or an image, finds its sector size, file
// system and geometry (with the same boot-sector checks as VZ_Drive), reads
// whole sectors (unreadable ones as zeros on request) and extracts NTFS
// attribute values through the extraction core that VZ_Drive uses too.
//
// Threads: one thread loads the drive; others wait for Ready and then read
// the geometry, which is not written again while the drive is open. Each
// thread has its own read position (Seek, Read), and ReadAt reads at a given
// position, so several threads read one drive without disturbing each other.
// The handle's own file position means nothing to these reads: position
// through Seek (or use ReadAt), never by moving the handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/zemta/unicode_string.h"
#include "core/zemta/x_base.h"
#include "disk/ntfs/nt_types.h"
#include "disk/source/bad_run.h"
#include "disk/source/drive_geometry.h"
#include "disk/source/vz_source.h"
#include "disk/xdrive/x_reader.h"
#include "disk/xdrive/x_source.h"
#include "layout/boot_sector.h"
#include "platform/win32/types.h"

namespace ZEMTA {

// What QuerySourceSize tells; BytesPerSector 0 when the source cannot be loaded.
struct X_SourceSize {
    uint32_t BytesPerSector;
    uint32_t BytesPerCluster;
};

// One non-resident extraction.
struct X_ExtractJob {
    NtRunlistElement* Runlist;
    uint8_t* Cursor;           // memory output goes here next; NULL = to the file
    int64_t Remaining;         // bytes of the value still to produce
    uint32_t CompressionUnit;  // log2 of clusters per unit, 0 = not compressed
    HANDLE OutputFile;         // 0 = memory
    uint64_t CursorRoom;       // bytes the memory block holds from Cursor on
    int64_t Initialized;       // bytes from here on read as zeros
};

// The geometry fields (DriveGeometry) count clusters in 64 bits.
class X_Drive : public X_Base, public DriveGeometry<uint64_t> {
public:
    X_Drive();
    // A drive still open is closed with "Source is not closed. Closing hard.",
    // a FAT table still held released with its own report.
    ~X_Drive() override;

    void Dump() override {}

    // --- Opening (x_drive_load.cpp) ---------------------------------------------
    // Mode 0: sequential unbuffered, 1: random access, else the flags as given.
    bool LoadDisk(const X_SOURCE* source, uint32_t mode);
    bool LoadDisk(const VZ_Source* source, uint32_t mode);
    void MakeOpenString(const X_SOURCE* source);
    bool ReadBootSectorAndDetectFileSystem();
    int DetectSectorSize(void* buffer);
    // File system -1, handle closed, FAT table released.
    void Close();
    static X_SourceSize QuerySourceSize(const X_SOURCE* source);
    static X_SourceSize QuerySourceSize(const VZ_Source* source);

    // --- Reading (x_drive_read.cpp) -----------------------------------------------
    // Sets the calling thread's position (bytes from the start of the source).
    bool Seek(uint64_t position);
    // Reads whole sectors at the calling thread's position and moves it on.
    bool Read(void* buffer, int32_t sectors);
    // Reads whole sectors at a byte position of the source; no position moves.
    bool ReadAt(uint64_t position, void* buffer, int32_t sectors);
    // The calling thread's position.
    uint64_t Position();

    // --- Boot-sector fields (the others are DriveGeometry's) -------------------------
    uint16_t FatSectorsPerFat16() const;
    uint32_t FatSectorsPerFat32() const;
    // Bytes of the volume from the partition start that reads may reach.
    uint64_t VolumeBytes() const;

    // --- NTFS (x_nt_extract.cpp) ------------------------------------------------------
    // Fixups of a record of MftRecordSize bytes; false when its update
    // sequence does not fit.
    bool NtApplyFixups(uint8_t* record);
    // The value of the record's $FILE_NAME (a DOS name passed over when
    // another follows), its name as UTF-8 (at most 500 bytes) in `name`;
    // NULL without a FILE record, a resident $FILE_NAME or a fitting value.
    uint8_t* NtGetFileName(uint8_t* record, uint32_t type, char* name);
    void NtFindAttributes(uint8_t* record, uint32_t type, NtAttrSearch* search,
                          VZ_ExtractParams* filter);
    // The chosen attribute, kNtChosenInList (0xFFFFFFFF) or 0.
    uintptr_t NtSelectAttribute(NtAttrSearch* search, uint32_t type);
    int64_t NtAllocAndExtractAttribute(uint8_t* record, uint32_t type, NtAttrSearch* search,
                                       uint8_t flags, VZ_ExtractParams* params);
    // The runlist of a non-resident attribute, bounded by the attrSize
    // bytes of it that lie inside its record; with `existing`, the later
    // extent is merged into it through NtRunlistsMerge (runlist.h for
    // ownership). NULL on any failure.
    NtRunlistElement* NtDecompressMappingPairs(uint32_t bytesPerCluster, const uint8_t* attr,
                                               size_t attrSize, NtRunlistElement* existing);
    NtRunlistElement* NtRunlistsMerge(NtRunlistElement* destination, NtRunlistElement* source);
    // One LZNT1 compression unit (lznt1.h): 0, or -1 for bad data.
    static int NtDecompressLZNT1(uint8_t* destination, uint32_t destinationSize,
                                 const uint8_t* source, uint32_t sourceSize,
                                 size_t* produced = nullptr);
    bool NtExtractNonResident(X_ExtractJob* job);
    // Chunk 0: one write, the NT delta cut from its front (a delta that
    // covers the whole block is dropped). Chunk c: writes of c bytes and the rest.
    bool WriteToHandle(const uint8_t* data, HANDLE file, uint64_t size, uint32_t chunk);

    // --- Fields ---------------------------------------------------------------------------
    std::atomic<HANDLE> Handle{nullptr};
    X_SOURCE Source;
    std::atomic<int32_t> FileSystem{FS_NOT_LOADED};
    std::atomic<int32_t> NtDelta{0};
    std::atomic<uint8_t> SkipBadSectors{0};
    UnicodeString OpenString;
    int32_t ReadUnit = 0;
    // Set last in a successful load, after every field the other threads read.
    std::atomic<uint8_t> Ready{0};
    uint64_t InSectorOffset = UINT64_MAX;
    uint8_t* FatTable = nullptr;  // from valloc
    // Whether a load reports a source that ends before its volume does.
    uint8_t ReportShortSource = 1;
    uint32_t FatSize = 0;

private:
    bool Load(const VZ_Source& source, uint32_t mode);
    bool OpenAndMeasure();
    bool ReadPieces(uint64_t position, uint8_t* buffer, uint64_t bytes);
    void ReportUnreadable(uint64_t position, uint64_t bytes);
    void ResetPositions(uint64_t position);
    std::shared_ptr<X_SourceReader> CurrentReader();

    std::mutex readerLock_;
    std::shared_ptr<X_SourceReader> reader_;
    std::mutex positionLock_;
    std::unordered_map<std::thread::id, uint64_t> positions_;
    uint64_t loadPosition_ = 0;
    // The unreadable bytes reported last (under positionLock_).
    BadRunGather badRun_;
};

}  // namespace ZEMTA
