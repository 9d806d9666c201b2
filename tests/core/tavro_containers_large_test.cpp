// A result store grown the way a long scan grows it, to millions of finds
// spread over many result folders.
#include <string>
#include <vector>

#include "core/tavro/containers/abstract_tree.h"
#include "core/tavro/containers/found_file.h"
#include "core/tavro/containers/variable_dynamic_array.h"
#include "tests/support/core/tavro_fixture.h"

namespace {

using Tree = TAbstractTree<TFoundFile>;
constexpr uint32_t kFolders = 1000;
constexpr uint32_t kFinds = 2'000'000;

class LargeStore : public tavrotest::ProgramFolderTest {};

struct Walk {
    TVariableDynamicArray* pool;
    uint32_t folder;
    uint32_t expectedStart;
    uint32_t seen = 0;
    bool ok = true;
};

bool CheckFind(void* context, uint32_t, TFoundFile* node, uint32_t) {
    auto* w = static_cast<Walk*>(context);
    // Finds were dealt to the folders in turn, so each folder's children
    // carry every kFolders-th number, in the order they were added.
    const uint64_t expected = w->expectedStart + static_cast<uint64_t>(w->seen) * kFolders;
    const std::string name = "find" + std::to_string(expected) + ".dat";
    if (node->Start != expected || name != w->pool->TextAt(node->Name)) {
        w->ok = false;
        return false;
    }
    ++w->seen;
    return true;
}

void CheckStore(Tree& tree, TVariableDynamicArray& pool) {
    ASSERT_EQ(tree.Count, kFolders + kFinds);
    for (uint32_t folder = 1; folder <= kFolders; ++folder) {
        Walk walk{&pool, folder, folder - 1};
        ASSERT_TRUE(tree.EnumChildren(folder, &CheckFind, &walk, 0));
        ASSERT_TRUE(walk.ok) << "folder " << folder << " after " << walk.seen;
        ASSERT_EQ(walk.seen, kFinds / kFolders);
    }
}

TEST_F(LargeStore, MillionsOfFindsKeepTheirFoldersAndNames) {
    Tree tree;
    TVariableDynamicArray pool;
    // The sizes of a freshly loaded store.
    ASSERT_TRUE(tree.Reset(640000, 0x100000));
    ASSERT_TRUE(pool.Reset(10000));
    for (uint32_t i = 0; i < kFolders; ++i) {
        TFoundFile dir{};
        dir.Extension = pool.AppendStr(("ext" + std::to_string(i)).c_str());
        ASSERT_EQ(tree.AddChild(Tree::kRoot, &dir), i + 1);
    }
    for (uint32_t i = 0; i < kFinds; ++i) {
        TFoundFile find{};
        const std::string name = "find" + std::to_string(i) + ".dat";
        find.Name = pool.Append(name.c_str(), static_cast<uint32_t>(name.size() + 1));
        ASSERT_NE(find.Name.Length, 0u);
        find.Start = i;
        find.Size = i * 3ull;
        ASSERT_NE(tree.AddChild(i % kFolders + 1, &find), 0u);
    }
    CheckStore(tree, pool);
}

}  // namespace
