// Saving a whole source (a logical drive, a partition, an opened image) as a
// raw image file: its sectors from the first to the last, nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class VZ_Drive;

// Copies the drive's sectors into a new file at `fileName` in blocks of
// `bufferSectors` sectors. True when the copy ran to its end or was cancelled
// (the drive's cancel byte), false when it failed.
bool SaveSourceToFile(VZ_Drive* drive, const char* fileName, int bufferSectors);

// Where the whole source lies on its device or image file, in bytes.
struct SourceExtent {
    uint64_t Offset;
    uint64_t Bytes;
    uint32_t SectorSize;
};
// An image file or a logical drive as the system measures it; a partition of
// a disk as its partition table gives it (the file system may end before the
// partition does). Nothing, and the reason in `why`, when the size cannot be
// found or the partition runs past the end of the disk.
std::optional<SourceExtent> MeasureSource(VZ_Drive& drive, std::string* why);

enum class ImageTarget { Usable, IsSource, NotAFile };
// Whether an image may be written at `target`: never onto the source itself
// (also through a link) and never onto a device, a folder or anything else
// that is not a plain file.
ImageTarget CheckImageTarget(const std::string& target, const VZ_Drive& source);
