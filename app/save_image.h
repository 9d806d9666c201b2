// Saving a whole source (a logical drive, a partition, an opened image) as a
// raw image file: its sectors from the first to the last, nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class VZ_Drive;

// What a save left in its file: the bytes copied from the source's start on,
// which a failed save keeps as a partial image.
struct SavedPart {
    bool FileMade = false;
    uint64_t Bytes = 0;
    uint32_t SectorSize = 512;
    // The source's length, and what its volume or partition claims when the
    // source ends before that (0 otherwise); of the claim, the bytes after
    // the volume that hold the copy of its boot sector.
    uint64_t SourceBytes = 0;
    uint64_t ClaimedBytes = 0;
    uint64_t BootCopyBytes = 0;
};

// Copies the drive's sectors into a new file at `fileName` in blocks of
// `bufferSectors` sectors. True when the copy ran to its end or was cancelled
// (the drive's cancel byte), false when it failed. A read that fails stops
// the copy at the first sector that cannot be read, after the sectors before
// it have been written; the reason, naming that sector, is reported.
bool SaveSourceToFile(VZ_Drive* drive, const char* fileName, int bufferSectors,
                      SavedPart* saved = nullptr);

// Where the whole source lies on its device or image file, in bytes.
struct SourceExtent {
    uint64_t Offset;
    uint64_t Bytes;
    uint32_t SectorSize;
    // The sectors the volume or the partition claims, where the source ends
    // before them (a cut image, a partition that runs past the end of its
    // disk); 0 otherwise. The image holds what the source holds, no zeros
    // stand in for the rest.
    uint64_t ClaimedSectors = 0;
    // Of those, the sectors after the volume's own count that hold the copy
    // of its boot sector (NTFS), for a partition the partition search found.
    uint64_t BootCopySectors = 0;
};
// An image file or a logical drive as the system measures it; a partition of
// a disk as its partition table gives it (the file system may end before the
// partition does), as far as the disk holds it. Nothing, and the reason in
// `why`, when the size cannot be found or the partition starts past the end
// of the disk.
std::optional<SourceExtent> MeasureSource(VZ_Drive& drive, std::string* why);

enum class ImageTarget { Usable, IsSource, NotAFile };
// Whether an image may be written at `target`: never onto the source itself
// (also through a link) and never onto a device, a folder or anything else
// that is not a plain file.
ImageTarget CheckImageTarget(const std::string& target, const VZ_Drive& source);
