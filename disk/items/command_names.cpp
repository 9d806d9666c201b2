/*
 * Turns a command id into its command node's caption. The id indexes a fixed table of text numbers
 * with fallback captions, and DiskText is handed the chosen pair.
 */
#include "core/tavro/errors/report.h"
#include "disk/items/item_manager.h"
#include "disk/source/disk_text.h"

AnsiString GetCommandName(void* owner, int commandId) {
    struct Caption {
        int text;
        const char* fallback;
    };
    static const Caption kCaptions[] = {
        {57, "< Click here to add a drive image ... >"},
        {59, "< Advanced NTFS Scan >"},
        {58, "< Advanced FAT Scan >"},
        {63, "< Update drives >"},
        {60, "< Generic Scan >"},
        {61, "< Search for text >"},
        {62, "< Partition Scan >"},
        {64, "< Rescan >"},
        {64, "< Rescan >"},
    };
    // Taken unsigned, a negative id such as -1 becomes a huge value, so one comparison against the
    // table's 9 entries rejects it too.
    const auto id = static_cast<unsigned>(commandId);
    if (id >= sizeof kCaptions / sizeof kCaptions[0]) {
        ReportError(owner, "Internal error. GetCommandName: Invalid command id");
        return "???";
    }
    return AnsiString(DiskText(kCaptions[id].text, kCaptions[id].fallback));
}
