/*
 * Tree images saved as one file and read back. Each image is a 16-byte little-endian header
 * (magic, node size, node count, root's first child) followed by exactly count nodes.
 * ParseTreeHeader rejects any image whose header and byte length disagree. WriteWholeFile swaps a
 * complete temporary file into place, and ReadWholeFile loads a file whole.
 */
#include "core/tavro/containers/tree_file.h"

#include <string>

#include "core/tavro/files/tfile.h"
#include "core/tavro/strings/tstr.h"
#include "layout/le.h"
#include "platform/win32/win32.h"

namespace TAVRO::System::SpecialMemoryStructures {

using TAVRO::System::Files::TFile;
using TAVRO::System::Strings::TStr;

void StoreTreeHeader(uint8_t* out, uint32_t nodeSize, uint32_t count, uint32_t rootFirstChild) {
    layout::PutLe32(out, kTreeMagic);
    layout::PutLe32(out + 4, nodeSize);
    layout::PutLe32(out + 8, count);
    layout::PutLe32(out + 12, rootFirstChild);
}

// Succeeds only when the body is exactly count nodes long. With 64-byte nodes and a count of 3,
// the image must be the header plus 192 bytes.
bool ParseTreeHeader(const uint8_t* bytes, size_t size, uint32_t nodeSize, TreeHeader& header) {
    if (bytes == nullptr || size < kTreeHeaderSize || nodeSize == 0) return false;
    if (layout::Le32(bytes) != kTreeMagic || layout::Le32(bytes + 4) != nodeSize) return false;
    header.nodeSize = nodeSize;
    header.count = layout::Le32(bytes + 8);
    header.rootFirstChild = layout::Le32(bytes + 12);
    // 0xFFFFFFFF names a tree's root and can never be a node index, so a count that large is
    // refused.
    if (header.count >= 0xFFFFFFFFu) return false;
    const uint64_t body = static_cast<uint64_t>(header.count) * nodeSize;
    if (body > 0xFFFFFFFFull || body != size - kTreeHeaderSize) return false;
    // 0 means the root has no child. Any other value must name a stored node.
    return header.rootFirstChild <= header.count;
}

// A size over 32 bits is refused because TFile::Write takes a 32-bit length.
bool WriteWholeFile(const char* path, const uint8_t* bytes, size_t size) {
    if (path == nullptr || size > 0xFFFFFFFFu) return false;
    // The bytes go to path plus ".tmp" first, so a failed write never leaves a half-written file
    // at path.
    const std::string temp = std::string(path) + ".tmp";
    {
        TFile file;
        if (!file.Create(TStr(temp.c_str()))) return false;
        const bool written = size == 0 || file.Write(bytes, static_cast<uint32_t>(size));
        // Closed before the move, which renames this very file.
        file.Close();
        if (!written) {
            DeleteFileA(temp.c_str());
            return false;
        }
    }
    // MOVEFILE_REPLACE_EXISTING swaps the new file over any old one. On failure the temporary file
    // is deleted and the old file stays as it was.
    if (!MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

// On failure, bytes may already have been resized, so callers must go by the result alone.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    if (path == nullptr) return false;
    TFile file;
    file.AccessMode = GENERIC_READ;
    if (!file.Open(TStr(path))) return false;
    const uint32_t size = file.Size();
    // A size of 0xFFFFFFFF is taken as failure to get the size.
    bool ok = size != 0xFFFFFFFFu;
    if (ok) {
        bytes.assign(size, 0);
        ok = size == 0 || file.Read(bytes.data(), size);
    }
    file.Close();
    return ok;
}

}  // namespace TAVRO::System::SpecialMemoryStructures
