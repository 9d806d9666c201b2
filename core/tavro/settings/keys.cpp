/*
 * Holds a fixed table of settings keys and hands it out through AllKeys. Each entry names a key,
 * its Type and a text that fits that Type, followed by three optional texts. These are set for
 * only some keys and are null elsewhere: only UILanguage and PreviewTempFolder carry the first
 * two, and a handful more carry the last one. No code here reads or changes the table; it exists
 * only to be viewed through AllKeys.
 */
#include "core/tavro/settings/keys.h"

namespace Settings::Keys {

namespace {

// Each Bool entry's first text is "true" or "false", and each Int entry's is decimal digits, such
// as "2000" or "524288". Text entries carry free text, such as "c:\\Temp" or "about:blank". A key
// appears once, and its position here is its position in AllKeys.
constexpr KeyInfo kKeys[] = {
    {UIMaximized, Type::Bool, "false", nullptr, nullptr, "the main window, when it closes"},
    {UILanguage, Type::Text, "DISABLED", "English",
     "language file loading, language menu and current-language query",
     "the first start (\"English\") and the language menu and list"},
    {UIShowProgressTimerMS, Type::Int, "2000", nullptr, nullptr, nullptr},
    {UIProgressUpdateTimerMS, Type::Int, "80", nullptr, nullptr, nullptr},
    {UIShowEstimatedRemaining, Type::Bool, "true", nullptr, nullptr, nullptr},
    {UIDisableSort, Type::Bool, "false", nullptr, nullptr, "Options dialog"},
    {UIDisableWarnings, Type::Bool, "false", nullptr, nullptr, nullptr},
    {UIHidePhysicalDrives, Type::Bool, "true", nullptr, nullptr, nullptr},
    {UIExpandPhysicalDrivesItem, Type::Bool, "true", nullptr, nullptr, nullptr},
    {UIDisableFloppySeek, Type::Bool, "true", nullptr, nullptr, nullptr},
    {PreviewEnable, Type::Bool, "true", nullptr, nullptr,
     "the Enable Preview menu item, Options dialog"},
    {PreviewTempFolder, Type::Text, "c:\\Temp", "C:\\Temp", "opening a file, Options dialog",
     "Options dialog"},
    {PreviewMaxFileSizeMb, Type::Int, "20", nullptr, nullptr, "Options dialog"},
    {PreviewMaxTextSizeKb, Type::Int, "524288", nullptr, nullptr, nullptr},
    {CoreIOBufferSizeClusters, Type::Int, "512", nullptr, nullptr, "Options dialog"},
    {CoreNTFSCacheSizeRecords, Type::Int, "16", nullptr, nullptr, "Options dialog"},
    {CoreNTFSShowOnlyDeletedFiles, Type::Bool, "false", nullptr, nullptr, "Options dialog"},
    {CoreRecoveryDeleteAfterCancel, Type::Bool, "true", nullptr, nullptr, nullptr},
    {CoreDiskImageDeleteAfterCancel, Type::Bool, "true", nullptr, nullptr, nullptr},
    {CoreGenericScanUseNewMultithreadedEngine, Type::Bool, "true", nullptr, nullptr,
     "Options dialog"},
    {CoreGenericScanStartFrom, Type::Text, "0", nullptr, nullptr,
     "the main window (\"0\" at every start), Options dialog"},
    {CoreGenericScanMaxFileSizeMb, Type::Int, "2", nullptr, nullptr, "Options dialog"},
    {CoreGenericScanSkipOverBadSectors, Type::Bool, "false", nullptr, nullptr, "Options dialog"},
    {CoreGenericScanBufferSizeSectors, Type::Int, "16", nullptr, nullptr, nullptr},
    {CoreGenericScanBufferIndex, Type::Int, "0", nullptr, nullptr, nullptr},
    {CoreMultithreadedEngineShowThreadStats, Type::Bool, "false", nullptr, nullptr, nullptr},
    {DebugShowProcessingTime, Type::Bool, "false", nullptr, nullptr, nullptr},
    {LinkWebsite, Type::Text, "about:blank", nullptr, nullptr, nullptr},
    {LinkContact, Type::Text, "about:blank", nullptr, nullptr, nullptr},
    {LinkTechSupport, Type::Text, "about:blank", nullptr, nullptr, nullptr},
    {LinkCheckUpdates, Type::Text, "about:blank", nullptr, nullptr, nullptr},
    {LinkFaq, Type::Text, "about:blank", nullptr, nullptr, nullptr},
};

}  // namespace

// The span views the constexpr array with static storage, so it stays valid for the whole program
// and lists every entry in table order.
std::span<const KeyInfo> AllKeys() { return kKeys; }

}  // namespace Settings::Keys
