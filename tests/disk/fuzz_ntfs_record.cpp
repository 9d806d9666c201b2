// Fuzz target: a FILE record of 1024 bytes through the fixups, the attribute
// walk, the searches, the judgement of a record that gives no data, the
// $FILE_NAME readers (by position and by the id a list entry names) and the
// mapping-pairs decoder of every non-resident attribute.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disk/ntfs/record.h"
#include "disk/ntfs/runlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t R = size > 1024 ? 4096 : 1024;
    std::vector<uint8_t> record(R, 0);
    std::memcpy(record.data(), data, size < R ? size : R);
    layout::MftApplyFixups(record.data(), record.size());
    // The recovery's judgement of a record that gives no data: a record it
    // finds no fault in gives the data search an unnamed $DATA.
    std::vector<uint8_t> judged = record;
    const bool whole = !NtRecordDataFault(judged.data(), R);
    for (uint32_t type : {0x30u, 0x80u, 0x20u}) {
        NtAttrSearch search;
        NtFindAttributesIn(record.data(), R, type, &search, nullptr);
        uint8_t* chosen = NtSelectAttributeIn(&search, type);
        if (type == 0x80u && whole && (!chosen || chosen == kNtChosenInList)) std::abort();
        if (chosen && chosen != kNtChosenInList && chosen[8]) {
            NtRunlistElement* rl =
                NtDecompressMappingPairs(4096, chosen, search.chosenSize, nullptr);
            std::free(rl);
        }
    }
    char name[kNtEngineNameSize];
    NtGetFileNameIn(record.data(), R, 0x30, name, sizeof(name));
    layout::MftAttrWalker walker(record.data(), R);
    layout::MftAttr a;
    while (walker.Next(a)) {
        const uint8_t* value = nullptr;
        size_t len = 0;
        if (a.Type() == layout::kAttrAttributeList && layout::MftResidentValue(a, value, len)) {
            NtAttrListWalker list(value, len);
            NtAttrListEntry e;
            while (list.Next(e)) {
                // Extensions are records like this one: the entry's name in it.
                size_t found = 0;
                NtFileNameById(record.data(), R, e.id, found);
            }
        }
    }
    return 0;
}
