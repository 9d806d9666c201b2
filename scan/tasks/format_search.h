// The finder of scan type 4: looks at the start of every sector of each
// imported cluster for the signatures of the selected formats, confirms a
// hit with the format's check-up script, sizes it with its size script and
// sends it to the scan window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/dshader/shader_processor.h"
#include "scan/tasks/finder_tasks.h"
#include "scan/tasks/x_format_store.h"

namespace ZEMTA {

// Scripts run only when more than this many bytes remain in the buffer from
// the matching sector on.
constexpr uint32_t kScriptMinBytes = 100;

class X_FORMAT_SEARCH : public X_FinderTask {
public:
    X_FORMAT_SEARCH() = default;

    bool Prepare() override;
    bool ProcessBuffer() override;
    void Finish() override;

    X_FormatStore* Store = nullptr;
    int32_t SectorsPerBuffer = 0;
    uint32_t SelectedCount = 0;
    TFastShaderProcessor Shader;
    int32_t SectorSize = 0;
    int32_t MaxFileSize = 2097152;

private:
    // A selected record as the passes use it: its fields copied once, when
    // the finder prepares, since the table does not change during a scan.
    struct Candidate {
        uint32_t Slot = 0;  // its slot in the store's table
        int32_t Offset = 0;
        int32_t MaxSize = 0;
        std::string Signature;
        std::string SizeScript;
        std::string CheckUps;
    };
    bool SignatureAt(uint32_t sectorStart, const Candidate& c) const;
    bool CheckUpPasses(const Candidate& c);
    // -1: the script failed, the record's pass over the buffer ends; 0: no
    // find; 1: size set.
    int SizeFromScript(const Candidate& c, uint64_t& size);

    std::vector<Candidate> candidates_;
};

}  // namespace ZEMTA
