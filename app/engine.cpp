// The engine block of the main window: built with the window, tuned from the
// settings when it is first shown, released when it closes.
#include "app/engine.h"

#include "app/engine_types.h"
#include "app/help_links.h"
#include "app/main_form.h"
#include "app/preview/player.h"
#include "core/tavro/memory/valloc.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"

AnsiString CommandCaption(uint32_t id) {
    return GetCommandName(Form1 ? Form1->ItemManager.get() : nullptr, static_cast<int>(id));
}

bool ListCurrentNode(TForm1* form, bool reload, bool paused) {
    // The rows of the list go, and with them the preview of one of them.
    if (form->S1->Checked) form->ResetPreviewPanel();
    return form->SourceCache->EnumItemFiles(&form->Status, reload, paused);
}

TTreeNode* AddFolderChild(TForm1* form, TTreeNode* parent, int image, const AnsiString& caption,
                          uint64_t param, intptr_t nodeIndex, int32_t resultKind) {
    return form->ItemManager->AddChildItem(parent, image, caption, param, nodeIndex, resultKind);
}

void TForm1::BuildEngine() {
    SourceCache = std::make_unique<VZ_SourceCache>();
    ItemManager = std::make_unique<VZ_ItemManager>(&Status);
    TAVRO::System::Memory::vinit();
    SourceCache->Status = &Status;
    SourceCache->CacheSizeRecords = 16;
    SourceCache->BufferSizeClusters = 512;
    SourceCache->ShowOnlyDeletedFiles = 0;

    Extractor = std::make_unique<TFileExtractor>();
    Extractor->Status = &Status;
    Extractor->Cache = SourceCache.get();
    Extractor->Progress = &StatusProgress;
    Extractor->BufferSize = 16;

    WalkUi = std::make_unique<TUIModifier>();
    WalkUi->PageControl = sPageControl1;
    WalkUi->Panel = sPanel8;
    WalkUi->Form = this;
    WalkUi->Status = &Status;

    FileEnum = std::make_unique<TFileEnum>();
    FileEnum->Ui = WalkUi.get();
    FileEnum->Status = &Status;
    FileEnum->Target = "<Target Folder>";
    FileEnum->RunningFlag = &EnumRunning;
    FileEnum->Cache = SourceCache.get();
    FileEnum->OnOpen = [this] { OpenSelectedItem(nullptr); };
    FileEnum->OnRunNode = [this](TTreeNode* node) { RunTreeCommand(node); };
    FileEnum->WaitWorkState = [this] { WaitForWorkState(); };
    FileEnum->WaitIdle = [this] { WaitWhileBusy(); };
}

void TForm1::TuneSourceCacheFromSettings() {
    SourceCache->CacheSizeRecords = Settings::ReadInt(Settings::Keys::CoreNTFSCacheSizeRecords, 16);
    SourceCache->BufferSizeClusters =
        Settings::ReadInt(Settings::Keys::CoreIOBufferSizeClusters, 512);
    SourceCache->ShowOnlyDeletedFiles =
        Settings::ReadBool(Settings::Keys::CoreNTFSShowOnlyDeletedFiles, false);
}

void TForm1::ReleaseEngineSources() {
    SourceCache->ClearAll();
    FreeTreeNodeData(ItemManager->Info.Data);
    ItemManager->Info.Data = nullptr;
}

void TForm1::DestroyEngine() {
    // Nodes still in the tree free their records as the tree goes, while the
    // item manager is still there; afterwards no handler may reach it.
    trDrives->Items->Clear();
    trDrives->OnDeletion = nullptr;
    sListView2->Items->Clear();
    ReleaseEngineSources();
    TAVRO::System::Memory::vterm();
    FileEnum.reset();
    WalkUi.reset();
    Extractor.reset();
    SourceCache.reset();
    ItemManager.reset();
}

TForm1::~TForm1() {
    StopWatchingOpenFailures();
    // Every engine thread is joined before the page allocator is released.
    JoinEngineThreads();
    // The sound plays from the extractor's data: it stops before the engine goes.
    if (Player) Player->Shutdown();
    DestroyEngine();
    if (Form1 == this) Form1 = nullptr;
}
