// The finder of scan type 4: looks at the start of every sector of each
// imported cluster for the signatures of the selected formats, confirms a
// hit with the format's check-up script, sizes it with its size script and
// sends it to the scan window.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/dshader/shader_processor.h"
#include "scan/tasks/finder_tasks.h"
#include "scan/tasks/x_format_store.h"

namespace ZEMTA {

// Scripts run only when more than this many bytes remain in the buffer from
// the matching sector on.
constexpr uint32_t kScriptMinBytes = 100;
// Room for a record's signature and for each of its scripts.
constexpr uint32_t kFormatFieldRoom = 1024;

class X_FORMAT_SEARCH : public X_FinderTask {
public:
    X_FORMAT_SEARCH() = default;
    ~X_FORMAT_SEARCH() override;

    bool Prepare() override;
    bool ProcessBuffer() override;
    void Finish() override;

    X_FormatStore* Store = nullptr;
    int32_t SectorsPerBuffer = 0;
    uint32_t SelectedCount = 0;
    TFastShaderProcessor Shader;
    int32_t SectorSize = 0;
    int32_t MaxFileSize = 2097152;
    uint8_t* SizeScriptBuf = nullptr;  // valloc, kFormatFieldRoom bytes
    uint8_t* CheckUpsBuf = nullptr;
    uint8_t* SignatureBuf = nullptr;

private:
    struct Field {
        uint32_t Size = 0;
        bool Fits = true;
    };
    // The record's fields copied into the three blocks; false when one does
    // not fit its block (the record is then not searched).
    bool CopyFields(const FormatRecord& r, Field& signature, Field& sizeScript, Field& checkUps);
    bool SignatureAt(uint32_t sectorStart, int32_t offset, uint32_t length) const;
    bool CheckUpPasses(uint32_t length);
    // -1: the script failed, the record's pass over the buffer ends; 0: no
    // find; 1: size set.
    int SizeFromScript(uint32_t length, uint64_t& size);
    void ReleaseBlocks();

    // This finder's own copy of the selected list, taken in Prepare.
    std::vector<FormatRecord> selected_;
    std::vector<uint32_t> selectedIndex_;
};

}  // namespace ZEMTA
