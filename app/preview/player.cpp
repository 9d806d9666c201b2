// The preview dispatcher: reads the selected row into memory and hands it to
// the picture, sound or text preview by the row's extension.
#include "app/preview/player.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/preview/pane_caption.h"
#include "app/preview/preview_reason.h"
#include "app/preview/preview_texts.h"
#include "core/tavro/errors/report.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/strings/rows.h"
#include "disk/cache/source_cache.h"
#include "disk/items/item_manager.h"
#include "platform/win32/win32.h"

namespace {

constexpr std::array<std::string_view, 35> kImageExtensions = {
    ".jpeg", ".bmp",    ".ico", ".jpg",    ".jif",  ".jpe",   ".jng",  ".koala",  ".lbm",
    ".iff",  ".mng",    ".pbm", ".pbmraw", ".pcd",  ".pcx",   ".pgm",  ".pgmraw", ".png",
    ".ppm",  ".ppmraw", ".ras", ".targa",  ".tiff", ".tif",   ".wbmp", ".psd",    ".cut",
    ".xbm",  ".xpm",    ".dds", ".gif",    ".hdr",  ".faxg3", ".sgi",  ".tga"};

constexpr std::array<std::string_view, 17> kSoundExtensions = {
    ".ogg", ".wav", ".mp2", ".mp3", ".wma", ".asf", ".aif", ".iff", ".flac",
    ".vag", ".mod", ".s3m", ".sgt", ".xm",  ".mid", ".rmi", ".it"};

constexpr uint64_t kMegabyte = 1048576;

}  // namespace

bool IsImageExtension(std::string_view ext) {
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) !=
           kImageExtensions.end();
}

bool IsSoundExtension(std::string_view ext) {
    return std::find(kSoundExtensions.begin(), kSoundExtensions.end(), ext) !=
           kSoundExtensions.end();
}

AnsiString PreviewExtensionOf(const AnsiString& name) {
    const std::string& s = name.str();
    const size_t at = s.find_last_of(".\\:");
    if (at == std::string::npos || s[at] != '.') return AnsiString();
    return AnsiString(s.substr(at)).LowerCase();
}

void TPlayer::SetFileName(AnsiString name) {
    FileName = name;
    FileExt = PreviewExtensionOf(name);
}

void TPlayer::SetCaption(AnsiString text, bool warning) {
    if (!CaptionLabel) return;
    CaptionLabel->Font->Color = warning ? kPreviewWarningColor : kPreviewNormalColor;
    // A warning may be longer than the label has room for (the Search
    // Results pane keeps two lines): the pointer over it shows it whole.
    SetPaneCaption(CaptionLabel, text, warning);
}

void TPlayer::ReleasePreview() {
    ReleaseSound();
    std::free(Data);
    Data = nullptr;
    if (ImageView) ImageView->Hide();
    if (TextView) TextView->Hide();
}

void TPlayer::ClearPreview(AnsiString text, bool warning) {
    if (text.IsEmpty()) text = PreviewText(kTextSelectFile);
    SetCaption(text, warning);
    ReleasePreview();
}

bool TPlayer::AcceptRequest(const TPreviewRequest* request) {
    if (!SourceNode || !FileRow || (request->List && request->List->SelCount > 1)) {
        ClearPreview("", false);
        return false;
    }
    if (TAVRO::System::Strings::IsFolderRow(FileRow)) {
        ClearPreview("", false);
        return false;
    }
    const TreeNodeData* record = request->ItemData ? request->ItemData : TreeNodeDataOf(SourceNode);
    if (!record) {
        ReportError(this,
                    "TPlayer::PreviewFile=> Memory allocation error detected. "
                    "\n(TreeNodeData*)Selected->Data=0 !");
        ClearPreview(PreviewText(kTextNoItemData), true);
        return false;
    }
    if (record->ItemType == ITEM_TYPE_COMMAND) {
        ClearPreview("", false);
        return false;
    }
    return true;
}

std::string TPlayer::PlaceOfFile() const {
    std::string place = FileName.str();
    // A search hit's row may lie in any folder below the selected node, so
    // only a row of the file list is named with its folders.
    if (ItemData != nullptr) return place;
    for (TTreeNode* node = SourceNode; node != nullptr; node = node->Parent) {
        const TreeNodeData* record = TreeNodeDataOf(node);
        if (record == nullptr) break;
        place = node->Text.str() + "/" + place;
        if (record->ItemType == ITEM_TYPE_SOURCE) break;
    }
    return place;
}

bool TPlayer::ShowByType(uint64_t size) {
    const std::string_view ext = FileExt.str();
    const bool image = IsImageExtension(ext);
    const bool sound = IsSoundExtension(ext);
    if (image) {
        if (ImageView) ImageView->Show();
        if (!Preview_Image(Data, size, ImageView, WindowHandle)) return false;
    }
    if (sound && !Preview_Sound(Data, size)) return false;
    if (!image && !sound && !Preview_Text(Data, size)) return false;
    return true;
}

bool TPlayer::PreviewFile(TPreviewRequest* request) {
    if (!request) return false;
    SourceNode = request->SourceNode;
    FileRow = request->FileRow;
    CaptionLabel = request->CaptionLabel;
    ImageView = request->ImageView;
    TextView = request->TextView;
    WindowHandle = request->WindowHandle;
    IsBackgroundRecovery = request->IsBackgroundRecovery != 0;
    OnLayout = request->OnLayout;
    ItemData = request->ItemData;
    if (!AcceptRequest(request)) return false;

    ReleasePreview();
    SetFileName(FileRow->Caption);
    SetCaption(PreviewText(kTextPleaseWait), false);
    if (!Extractor || !Extractor->Cache) {
        ClearPreview(PreviewText(kTextCannotPreview), true);
        return false;
    }

    VZ_RecoverRequest recover;
    recover.IsBackgroundRecovery = IsBackgroundRecovery ? 1 : 0;
    recover.SourceNode = SourceNode;
    recover.FileRow = FileRow;
    recover.Flags = VZ_RECOVER_SIZE_ONLY;
    recover.NodeData = request->ItemData;
    const uint64_t size = Extractor->Cache->RecoverFile(Extractor, &recover);

    const int megabytes = Settings::ReadInt(Settings::Keys::PreviewMaxFileSizeMb, 20);
    const uint64_t limit = static_cast<uint64_t>(std::max(megabytes, 0)) * kMegabyte;
    if (size > limit) {
        ClearPreview(PreviewText(kTextTooLarge), true);
        return false;
    }

    recover.Flags = VZ_RECOVER_TO_MEMORY;
    // The read's own failure, not one left from before it.
    SetLastError(ERROR_SUCCESS);
    Data = reinterpret_cast<void*>(Extractor->Cache->RecoverFile(Extractor, &recover));
    const DWORD readError = Data ? ERROR_SUCCESS : GetLastError();

    const bool cancelled = Extractor->CancelByte && Extractor->CancelByte->Raised();
    if (VolumeNotes)
        VolumeNotes(Extractor->LastOutcome, ItemData ? ItemData : TreeNodeDataOf(SourceNode),
                    SourceNode);
    const std::string_view ext = FileExt.str();
    if (cancelled && (IsImageExtension(ext) || IsSoundExtension(ext))) {
        ClearPreview("", false);
        return false;
    }
    // Part of a file is no preview of it: the caption says why, and the
    // message list which file.
    if (!cancelled) {
        const std::string why = PreviewUnreadableReason(Extractor->LastOutcome, size, readError);
        if (!why.empty()) {
            ReportError(
                this, LangFill(g(295, "The file %1 cannot be previewed: %2."), {PlaceOfFile(), why})
                          .c_str());
            ClearPreview(LangFill(g(294, "This file cannot be previewed: %1."), {why}).c_str(),
                         true);
            return false;
        }
    }
    if (!Data) {
        // A file the recovery fails for a cause of its own (its record
        // damaged or torn) is not shown, and the caption says why in the
        // recovery's words.
        const AnsiString failed =
            cancelled || !FailureWords ? AnsiString() : FailureWords(Extractor->LastOutcome);
        ClearPreview(failed.IsEmpty()
                         ? PreviewText(kTextCannotPreview)
                         : LangFill(g(640, "%1: %2"), {FileName.str(), failed.str()}).c_str(),
                     true);
        return false;
    }
    // The listed size is what the row says; the block holds what the read
    // found, which can be less (a stale size in a folder index). The previews
    // never read past the block.
    const uint64_t held = std::min<uint64_t>(size, malloc_usable_size(Data));
    if (!ShowByType(held)) {
        ClearPreview(PreviewText(kTextCannotPreview), true);
        return false;
    }
    // A file the recovery keeps though not whole (a torn or damaged record,
    // clusters of other files passed over or taken, a chain that runs into
    // another's) is shown as the recovery writes it, and the caption says
    // beside its name what the recovery's line says, since the picture or
    // the text alone may not show it.
    const AnsiString warning =
        cancelled || !OutcomeWords ? AnsiString() : OutcomeWords(Extractor->LastOutcome);
    if (warning.IsEmpty())
        SetCaption(FileName, false);
    else
        SetCaption(LangFill(g(640, "%1: %2"), {FileName.str(), warning.str()}).c_str(), true);
    if (OnLayout) OnLayout(nullptr);
    if (!IsSoundExtension(ext)) {
        std::free(Data);
        Data = nullptr;
    }
    return true;
}
