// Fuzz target for the format database reader. Input: a flag byte, the pool's
// length (u16), the pool, then the start of the table. Unless the flag's low
// bit is set the table is filled up to its 72004 bytes with zeros, so most
// inputs get past the size check and reach the records. A database that is
// accepted is walked the way the scans use it: every text, byte run and
// script of every record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "scan/dshader/shader_evaluator.h"
#include "scan/formatdb/format_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const bool started = TAVRO::System::Memory::vinit();
    (void)started;
    if (size < 3) return 0;
    const bool exactTable = (input[0] & 1) != 0;
    size_t poolSize = static_cast<size_t>(input[1]) | static_cast<size_t>(input[2]) << 8;
    input += 3;
    size -= 3;
    if (poolSize > size) poolSize = size;
    std::vector<uint8_t> pool(input, input + poolSize);
    std::vector<uint8_t> table(input + poolSize, input + size);
    if (!exactTable && table.size() < kFormatTableFileSize) table.resize(kFormatTableFileSize, 0);

    static TFormatStore store;
    if (ParseFormatDatabase(table.data(), table.size(), pool.data(), pool.size(), store) !=
        FormatDbStatus::Loaded) {
        return 0;
    }
    const uint8_t data[16] = {0x4D, 0x5A, 0x90, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    ShaderEvaluator ev;
    ev.SetData(data, sizeof data, 0);
    size_t sum = 0;
    for (uint32_t i = 0; i < store.Count; ++i) {
        const FormatRecord& r = store.Records[i];
        for (PoolRef ref : {r.Name, r.Extension, r.Group}) sum += std::strlen(store.Text(ref));
        for (PoolRef ref : {r.Signature, r.Footer}) {
            FormatBytes bytes = store.Bytes(ref);
            for (uint32_t k = 0; k < bytes.Size; ++k) sum += bytes.Data[k];
        }
        for (PoolRef ref : {r.CheckUps, r.SizeFromFile}) {
            ShaderValue v = MakeShaderValue();
            ev.Evaluate(store.Text(ref), v);
            sum += static_cast<size_t>(v.Kind);
        }
    }
    // What was accepted is written back the same way.
    std::vector<uint8_t> back = FormatTableBytes(store);
    if (std::memcmp(back.data(), table.data(), table.size()) != 0) __builtin_trap();
    return sum == 0xFFFFFFFF ? 1 : 0;
}
