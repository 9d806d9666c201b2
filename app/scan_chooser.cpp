// The format chooser as the single-threaded scan asks for it: the thread
// hands its table over and waits on the main thread for the user's answer.
#include <memory>

#include "app/dialog_forms.h"
#include "app/main_form.h"
#include "scan/ui/format_chooser.h"

void TForm1::ShowFormatSelectionSync() {
    ChooserResult = 0;
    if (ChooserStore == nullptr) return;
    // The chooser made at start-up; one of its own only when the window runs
    // without its dialogs.
    TForm9* chooser = Form9;
    std::unique_ptr<TForm9> own;
    if (chooser == nullptr) {
        own = std::make_unique<TForm9>(nullptr);
        chooser = own.get();
        chooser->Images = treeImages;
    }
    ChooserResult = TForm9::Choose(chooser, ChooserStore) ? 1 : 0;
}

bool TForm1::ShowFormatSelection(void* owner, TFormatStore* formats) {
    auto* form = static_cast<TForm1*>(owner);
    if (form == nullptr) return false;
    form->ChooserStore = formats;
    form->ShowFormatSelectionSync();
    form->ChooserStore = nullptr;
    // The scan starts once the user has chosen: the time estimate counts
    // from here, not from the command that opened the chooser.
    if (form->ChooserResult == 1) form->StartWorkTimer();
    return form->ChooserResult == 1;
}
