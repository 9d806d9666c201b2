// Stored found-file trees from any bytes: loading either refuses them or
// gives a tree whose walks, appends and name lookups stay inside the blocks.
#include <cstddef>
#include <cstdint>

#include "core/tavro/containers/abstract_tree.h"
#include "core/tavro/containers/found_file.h"
#include "core/tavro/containers/variable_dynamic_array.h"
#include "core/tavro/memory/valloc.h"

namespace {

bool Visit(void* context, uint32_t, TFoundFile* node, uint32_t) {
    auto* pool = static_cast<TVariableDynamicArray*>(context);
    volatile const char* name = pool->TextAt(node->Name);
    (void)name;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TAVRO::System::Memory::vinit();
    TAbstractTree<TFoundFile> tree;
    tree.GrowthStep = 4096;
    if (!tree.LoadFromBytes(data, size)) return 0;
    // The bytes double as a name pool, so node references point anywhere.
    TVariableDynamicArray pool;
    pool.Append(data, static_cast<uint32_t>(size));
    tree.EnumChildren(TAbstractTree<TFoundFile>::kRoot, &Visit, &pool, 0);
    for (uint32_t i = 1; i <= tree.Count && i < 64; ++i) tree.EnumChildren(i, &Visit, &pool, 0);
    const TFoundFile extra{};
    for (uint32_t i = 0; i < 8; ++i)
        tree.AddChild(i % 2 ? TAbstractTree<TFoundFile>::kRoot : i, &extra);
    return 0;
}
