// Saving a whole source (a logical drive, a partition, an opened image) as a
// raw image file: its sectors from the first to the last, nothing else.
#pragma once

#include <string>

class VZ_Drive;

// Copies the drive's sectors into a new file at `fileName` in blocks of
// `bufferSectors` sectors. True when the copy ran to its end or was cancelled
// (the drive's cancel byte), false when it failed.
bool SaveSourceToFile(VZ_Drive* drive, const char* fileName, int bufferSectors);

enum class ImageTarget { Usable, IsSource, NotAFile };
// Whether an image may be written at `target`: never onto the source itself
// (also through a link) and never onto a device, a folder or anything else
// that is not a plain file.
ImageTarget CheckImageTarget(const std::string& target, const VZ_Drive& source);
