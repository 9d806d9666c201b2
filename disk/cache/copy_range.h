// Copies a raw byte range of a source into a new file, for the finds of the
// format search.
#pragma once

#include <cstdint>

class VZ_Drive;

struct RecoverOutcome;

// Copies `size` bytes that begin `offset` bytes after the partition start
// (a whole number of sectors) into folder + name, in pieces of `chunkSectors`
// sectors. The name is used as given (the caller has made it a free, clean
// name). A cancel stops the copy and leaves the partial file; the result is
// then true, and the outcome notes that the copy was stopped before its end
// (a cancel seen only after the last piece changes nothing). Sectors that
// cannot be read are written as zeros and the file ends where the source
// does; both are noted in `outcome` and the file counts as written. Without
// an outcome to note them in, they are reported and the copy fails.
bool CopyRangeToFile(VZ_Drive& drive, uint64_t offset, uint64_t size, const char* name,
                     const char* folder, uint32_t chunkSectors, RecoverOutcome* outcome = nullptr);
