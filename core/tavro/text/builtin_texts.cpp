#include "core/tavro/text/builtin_texts.h"

#include <algorithm>

#include "core/tavro/text/lang.h"

namespace {

// Where two call sites pass different defaults for one number (105: the
// search header and the Select by Mask dialog), the file holds the first.
constexpr BuiltInText kTexts[] = {
    {0, "Lost files"},
    {1, "Folder"},
    {2, "Cannot add an image. Too many image drives"},
    {3, "Internal error. UI_OnCommand: Command item does not contain parent item "},
    {4, "Internal error. UI_OnCommand: Unregistered command ID"},
    {6, "Search for files with"},
    {7, "Search for all files"},
    {8, "mask:"},
    {9, "size not less than"},
    {10, "size more than"},
    {11, "size:"},
    {12, "Cannot allocate memory for bootsector"},
    {13,
     "ReadBootSectorAndDetectFileSystem: Cannot detect sector size. may be physical drive is "
     "damaged..."},
    {14, "ReadBootSectorAndDetectFileSystem: Cannot seek to partition offset"},
    {15, "Cannot detect partition size. Unknown or damaged partition."},
    {17,
     "VZ_Drive::LoadDisk=> Internal error: the source is flagged as an image (VZ_FILE) but names "
     "no image file"},
    {18, "Flag: VZ_PHYSICAL|VZ_FILE is unsupported for now ..."},
    {19, "RawScanDisk: Cannot allocate memory for raw scan buffer"},
    {20, "Cannot allocate memory for <copy data to file> buffer"},
    {21, "GotoCluster: Unknown file system"},
    {22, "Can't allocate memory for FAT table"},
    {24, "GetEntryFirstCluster: file system must be FAT12/16 or FAT32"},
    {26, "$MFT contains errors. Please run disk check utility..."},
    {27, "Cannot allocate buffer for saving image ..."},
    {28, "Standard scan: No deleted files found. You need to use another types of scan"},
    {29, "VZ_Drive::NtEnumFreeClusters => File system is not NTFS !"},
    {30, "VZ_Drive::NtEnumFreeClusters => Cannot open bitmap data"},
    {31, "VZ_Drive::FatEnumFreeClusters => File system is not FAT !"},
    {32,
     "VZ_Drive::FatEnumFreeClusters => FAT is not loaded. File System is damaged? Please use "
     "RawScan mode."},
    {33,
     "VZ_Drive::FatEnumFreeClusters => The partition holds fewer clusters than its boot sector "
     "says"},
    {34, "VZ_Drive::UpdateExistingPartitionsList => The disk must be opened as a physical disk"},
    {35, "VZ_Drive::UpdateExistingPartitionsList => Cannot read the MBR"},
    {36, "VZ_Drive::UpdateExistingPartitionsList => Not valid MBR signature!"},
    {37, "VZ_Drive::UpdateExistingPartitionsList => Cannot seek to the extended boot record"},
    {38,
     "VZ_Drive::UpdateExistingPartitionsList => Cannot read the extended boot record at its offset "
     "from the start of the disk"},
    {39, "TUIModifier::PrepareToExtract=> Internal error: this function was called twice"},
    {41, "VZ_SourceCache::RecoverFile=> Destination folder must be specified!"},
    {42,
     "VZ_SourceCache::RecoverFile=> Memory allocation error detected. \n"
     "(TreeNodeData*)Selected->Data=0 !"},
    {43, "VZ_SourceCache::RecoverFile=> Source failed to load...(IsBackgroundRecovery=true)"},
    {44, "VZ_SourceCache::RecoverFile=> Source failed to load from cache. Memory is corrupted?"},
    {45, "TScanner::InitFormats => Formats not found. Please reinstall application."},
    {46, "TScanner::ExecuteScan => Cannot allocate buffer for NTFS file record"},
    {48, "File"},
    {49, "[ Logical Drives ]"},
    {50, "[ Physical Drives ]"},
    {51, "[ Disk Images ]"},
    {52, "[ Floppy ... ]"},
    {53, "[ Removable ... ]"},
    {54, "[ Fixed ... ]"},
    {55, "[ Remote ... ]"},
    {56, "[ CD/DVD ... ]"},
    {57, "< Click here to add a drive image ... >"},
    {58, "< Advanced FAT Scan >"},
    {59, "< Advanced NTFS Scan >"},
    {60, "< Generic Scan >"},
    {61, "< Search for text >"},
    {62, "< Partition Scan >"},
    {63, "< Update drives >"},
    {64, "< Rescan >"},
    {65, "ITM_AllocItemMemory: Cannot allocate memory for item"},
    {66, "Hard Drive"},
    {67, "File system on this drive is not valid"},
    {68, "VZ_SourceCache::GetSourceFromCache - cache overflow: too many disks loaded"},
    {69, "( NTFS Second Scan Results )"},
    {70, "( FAT Second Scan Results )"},
    {71, "( Generic Scan Results )"},
    {72, "( Text Search Results )"},
    {73, "( Partition Scan Results )"},
    {74, "VZ_SourceCache::EnumItemFiles=> Unsupported file system"},
    {75, "Partition"},
    {76, "Please select a file"},
    {77, "Memory allocation error"},
    {78, "The picture is too large to preview"},
    {79, "Please wait ..."},
    {80, "File is too large"},
    {81, "Cannot preview the file"},
    {82,
     "TPlayer::Preview_Image => The file cannot be displayed because QWK does not recognise "
     "the file type."},
    {83, "TPlayer::Preview_Image => FreeImage_LoadFromMemory failed"},
    {84, "TPlayer::Preview_Image => Can't preview image"},
    {85, "Sounds cannot be played: no sound device could be opened"},
    {86, "TPlayer::Preview_Sound => AUD_System_CreateStream failed"},
    {87, "TPlayer::Preview_Text => Cannot load text from stream"},
    {88, "Extracting"},
    {89, "Failed."},
    {90, "OK."},
    {91, "Loading:"},
    {92, "RegisterFoundFile => Can't create directory"},
    {93, "Looking in"},
    {94, "Recovering files to"},
    {95, "Recovered"},
    {96, "file(s)"},
    {97, "Please select file(s) of folder(s) to recover"},
    {99, "This version cannot save physical disk images, please choose a partition to save"},
    {100, "Drive image was successfully saved to file"},
    {101, "SaveSourceToFile failed."},
    {102, "Cannot save drive image..."},
    {103, "Please select or/and scan target drive..."},
    {104, "Found"},
    {105, "(no files found)"},
    {106, "Please select files or folders to search"},
    {107, "Please select a drive to search"},
    {108, "Press `Find` button to search files or press Ctrl+F"},
    {114, "Please select formats."},
    {115, "Time estimated: "},
    {116, "hour"},
    {117, "minute"},
    {118, "second"},
    {119, "hours"},
    {120, "minutes"},
    {121, "seconds"},
    {122, "Continue and lost current search results ?"},
    {200, "Welcome to Karvo Recovery"},
};

}  // namespace

std::span<const BuiltInText> BuiltInTexts() { return kTexts; }

const char* FindBuiltInText(int code) {
    const auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), code,
                                     [](const BuiltInText& t, int c) { return t.Code < c; });
    return it != std::end(kTexts) && it->Code == code ? it->Default : nullptr;
}

std::string BuiltInLanguageFileText() {
    std::string out = "[Strings]\n";
    for (const BuiltInText& t : kTexts)
        out += std::to_string(t.Code) + "=" + LangEncodeForFile(t.Default) + "\n";
    return out;
}
