// Every key of section "MAIN" of "Settings.ini" with the default that its
// readers pass. Where readers pass different defaults, both are named:
// `Default` is the one most readers pass, `OtherDefault` the other one
// (the reader is named beside it).
#pragma once

#include <cstddef>
#include <span>

namespace Settings::Keys {

// Interface.
inline constexpr const char* UIMaximized = "UI.Maximized";                // bool false
inline constexpr const char* UILanguage = "UI.Language.CurrentLanguage";  // text, see below
inline constexpr const char* UIShowProgressTimerMS = "UI.Timers.ShowProgressTimerMS";      // 2000
inline constexpr const char* UIProgressUpdateTimerMS = "UI.Timers.ProgressUpdateTimerMS";  // 80
inline constexpr const char* UIShowEstimatedRemaining = "UI.ShowEstimatedRemaining";       // true
inline constexpr const char* UIDisableSort = "UI.DisableSort";                             // false
inline constexpr const char* UIDisableWarnings = "UI.DisableWarnings";                     // false
inline constexpr const char* UIHidePhysicalDrives = "UI.HidePhysicalDrives";               // true
inline constexpr const char* UIExpandPhysicalDrivesItem = "UI.ExpandPhysicalDrivesItem";   // true
inline constexpr const char* UIDisableFloppySeek = "UI.DisableFloppySeek";                 // true

// Preview.
inline constexpr const char* PreviewEnable = "Preview.Enable";                // true
inline constexpr const char* PreviewTempFolder = "Preview.TempFolder";        // see below
inline constexpr const char* PreviewMaxFileSizeMb = "Preview.MaxFileSizeMb";  // 20
inline constexpr const char* PreviewMaxTextSizeKb =
    "Preview.MaxTextSizeKb";  // 524288, used as bytes

// Engine.
inline constexpr const char* CoreIOBufferSizeClusters = "Core.IO.BufferSizeClusters";  // 512
inline constexpr const char* CoreNTFSCacheSizeRecords = "Core.NTFS.CacheSizeRecords";  // 16
inline constexpr const char* CoreNTFSShowOnlyDeletedFiles = "Core.NTFS.ShowOnlyDeletedFiles";
inline constexpr const char* CoreRecoveryDeleteAfterCancel =
    "Core.Recovery.DeleteAfterCancel";  // true
inline constexpr const char* CoreDiskImageDeleteAfterCancel =
    "Core.DiskImage.DeleteAfterCancel";  // true
inline constexpr const char* CoreGenericScanUseNewMultithreadedEngine =
    "Core.GenericScan.UseNewMultithreadedEngine";                                      // true
inline constexpr const char* CoreGenericScanStartFrom = "Core.GenericScan.StartFrom";  // "0"
inline constexpr const char* CoreGenericScanMaxFileSizeMb = "Core.GenericScan.MaxFileSizeMb";  // 2
inline constexpr const char* CoreGenericScanSkipOverBadSectors =
    "Core.GenericScan.SkipOverBadSectors";
inline constexpr const char* CoreGenericScanBufferSizeSectors =
    "Core.GenericScan.BufferSizeSectors";                                                  // 16
inline constexpr const char* CoreGenericScanBufferIndex = "Core.GenericScan.BufferIndex";  // 0
inline constexpr const char* CoreMultithreadedEngineShowThreadStats =
    "Core.MultithreadedEngine.ShowThreadStats";  // false

// Developer and links.
inline constexpr const char* DebugShowProcessingTime = "Debug.ShowProcessingTime";  // false
inline constexpr const char* LinkWebsite = "LINK.WEBSITE";
inline constexpr const char* LinkContact = "LINK.CONTACT";
inline constexpr const char* LinkTechSupport = "LINK.TECHSUPPORT";
inline constexpr const char* LinkCheckUpdates = "LINK.CHECKUPDATES";
inline constexpr const char* LinkFaq = "LINK.FAQ";

enum class Type { Bool, Int, Text };

struct KeyInfo {
    const char* Key;
    Type ValueType;
    const char* Default;       // as stored text
    const char* OtherDefault;  // another reader's default, or nullptr
    const char* OtherReader;   // who passes OtherDefault
    const char* WrittenBy;     // who writes the key, or nullptr when only read
};

// The whole table, in the order of the families.
std::span<const KeyInfo> AllKeys();

}  // namespace Settings::Keys
