// The preview player: shows the selected row of the file list or of the
// search results as a picture, a playing sound or text, without writing
// anything to disk. One instance lives as long as the main window; every call
// is made on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "disk/cache/recover_request.h"
#include "disk/source/vz_base.h"
#include "platform/sound/rmcore.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/types.h"

// What a click hands to TPlayer::PreviewFile; built on the caller's stack.
struct TPreviewRequest {
    TTreeNode* SourceNode = nullptr;  // the node whose folder the list shows
    TListItem* FileRow = nullptr;     // the row to preview
    TsLabel* CaptionLabel = nullptr;  // "Please wait ...", the name, or why nothing is shown
    TsRichEdit* TextView = nullptr;
    TImage* ImageView = nullptr;
    HWND WindowHandle = nullptr;
    uint8_t IsBackgroundRecovery = 0;
    TNotifyEvent OnLayout;             // places the views after a successful preview
    TListView* List = nullptr;         // for its count of selected rows
    TreeNodeData* ItemData = nullptr;  // used instead of the source node's record when set
};

// Caption colours of the preview's label.
constexpr TColor kPreviewNormalColor = RGBColor(0, 41, 83);
constexpr TColor kPreviewWarningColor = RGBColor(151, 0, 71);

// The extension sets, compared exactly (lower case, with the dot).
bool IsImageExtension(std::string_view ext);
bool IsSoundExtension(std::string_view ext);
// The extension of a name from its last dot on, lower-cased; empty when the
// last of '.', '\\' and ':' is not a dot.
AnsiString PreviewExtensionOf(const AnsiString& name);

class TPlayer : public VZ_Base {
public:
    TPlayer() = default;
    ~TPlayer() = default;
    TPlayer(const TPlayer&) = delete;
    TPlayer& operator=(const TPlayer&) = delete;

    // --- Dispatcher (player.cpp) --------------------------------------------
    // True only when a preview is shown.
    bool PreviewFile(TPreviewRequest* request);
    // Shows the text (empty: "Please select a file") and drops the preview.
    void ClearPreview(AnsiString text, bool warning);
    void SetFileName(AnsiString name);
    void SetCaption(AnsiString text, bool warning);
    // The current preview goes away: the sound first (it reads from Data),
    // then the data block, then both views are hidden.
    void ReleasePreview();

    // --- Pictures and text (preview_image.cpp, preview_text.cpp) -------------
    bool Preview_Image(void* data, uint64_t size, TImage* view, HWND window);
    bool Preview_Text(void* data, uint64_t size);

    // --- Sound (preview_sound.cpp) --------------------------------------------
    // Loads "rmcore.dat" from the program folder and starts it once.
    void Init(TFileExtractor* extractor);
    bool Preview_Sound(void* data, uint64_t size);
    // Run when the main window closes: the release steps, then the sound
    // system and the module go.
    void Shutdown();
    // Whether the current sound still plays (false without one).
    bool SoundPlaying() const;

    // --- Fields ---------------------------------------------------------------
    AnsiString FileName;
    AnsiString FileExt;
    TFileExtractor* Extractor = nullptr;
    FMOD_CREATESOUNDEXINFO SoundInfo{};
    int32_t LastResult = 0;
    FMOD_SYSTEM* System = nullptr;
    FMOD_SOUND* Sound = nullptr;
    FMOD_CHANNEL* Channel = nullptr;
    HMODULE Library = nullptr;
    bool Ready = false;
    void* Data = nullptr;  // from the C heap (RecoverFile's memory mode); released with free
    TTreeNode* SourceNode = nullptr;
    TListItem* FileRow = nullptr;
    TsLabel* CaptionLabel = nullptr;
    TImage* ImageView = nullptr;
    TsRichEdit* TextView = nullptr;
    HWND WindowHandle = nullptr;
    bool IsBackgroundRecovery = false;
    TNotifyEvent OnLayout;
    TreeNodeData* ItemData = nullptr;  // the request's own record of the row, when it has one
    // What a recovery's line says of a file it writes though not whole
    // (empty for a whole file). The window hands in the recovery's own
    // words, so that the caption says beside the file's name what Recover
    // says of it, and a note the recovery learns to give reaches the caption
    // too; without them the caption names the file alone.
    using OutcomeWordsFn = AnsiString (*)(const RecoverOutcome& outcome);
    OutcomeWordsFn OutcomeWords = nullptr;
    // Why a recovery's line says a file failed, for the caption of a file
    // that cannot be shown (empty where the line names no cause).
    OutcomeWordsFn FailureWords = nullptr;
    // Told of every read's outcome with the item data and node it was read
    // through, so that the notes of the file's volume that it carries reach
    // the message list as a recovery's do (the window's SayVolumeNotes).
    std::function<void(const RecoverOutcome& outcome, const TreeNodeData* record,
                       const TTreeNode* node)>
        VolumeNotes;

private:
    // Steps 2 to 5 of a preview: false (and the refusal shown) when the
    // request names nothing that can be previewed.
    bool AcceptRequest(const TPreviewRequest* request);
    // Steps 14 to 16: the type preview chosen by the extension.
    bool ShowByType(uint64_t size);
    // Releases the current sound, which stops it.
    void ReleaseSound();
    // The previewed file as the message list names it: the captions of the
    // nodes from its source down to its folder, then its name.
    std::string PlaceOfFile() const;
};
