/*
 * Fills the View > Language items and the Options list from the language folder, one entry per
 * matching file with its last four characters cut off, checks the entry the setting names and
 * calls the apply callback. The click handlers write the picked name to the setting, apply it and
 * mark the same index in the other list; this works because both lists are filled from one sorted
 * name list. BuildLanguageMenu must run first: it stores the params that handlers and callbacks
 * read. The click lambdas hold the enumerator by reference, so it must outlive both lists.
 */
#include "app/language_menu.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"

namespace {

constexpr const char* kLanguageSetting = Settings::Keys::UILanguage;

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    if (tail.size() > text.size()) return false;
    return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// The masks in use are "*" followed by a tail ("*.txt", "*.*"). Matching is
// case-blind, so "English.TXT" copied from another machine is found too.
bool MatchesMask(const std::string& name, const std::string& mask) {
    // "*" and "*.*" match every name, including names without a dot.
    if (mask == "*" || mask == "*.*") return true;
    // A leading star compares only the tail from the end. For example, mask "*.txt" against
    // "English.TXT" compares ".txt" with ".TXT", which matches.
    if (!mask.empty() && mask[0] == '*') return EndsWithNoCase(name, mask.substr(1));
    // Without a leading star, the whole name must equal the mask, ignoring case.
    return EndsWithNoCase(name, mask) && name.size() == mask.size();
}

// The plain files of the language folder that match the mask, sorted so that
// both lists come out in the same order on every run.
std::vector<std::string> LanguageFileNames(const VZ_FileRenderEnumerator& files) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads make a missing or unreadable folder end the loop with the names
    // found so far, not throw.
    std::filesystem::directory_iterator it(LanguageFilePath(files).str(), error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == "..") continue;
        if (it->is_directory(error)) continue;
        if (MatchesMask(name, files.Params.Mask.str())) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void CallApply(const VZ_FileRenderEnumerator& files) {
    if (files.Params.Apply) files.Params.Apply();
}

}  // namespace

AnsiString LanguageFilePath(const VZ_FileRenderEnumerator& files) {
    std::string path = ProgramFolder() + files.Params.Folder.str();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return AnsiString(path);
}

void AddLanguageMenuItem(VZ_FileRenderEnumerator& files, const AnsiString& name) {
    // The name becomes the value of a setting that later names a file.
    if (!IsSafeLanguageName(name.str())) return;
    if (TMenuItem* menu = files.Params.MenuItem) {
        auto* item = new TMenuItem(menu);
        item->Caption = name;
        item->RadioItem = true;
        item->AutoCheck = false;
        item->Tag = 10;  // a language's own name is never translated
        item->GroupIndex = 0;
        // The lambda captures the enumerator by reference, so the menu item must not outlive it.
        item->OnClick = [&files](TObject* sender) { OnLanguageMenuClick(files, sender); };
        menu->Add(item);
    }
    if (files.Params.ListBox) files.Params.ListBox->Items->Add(name);
}

void BuildLanguageMenu(VZ_FileRenderEnumerator& files, VZ_FR_Params params) {
    files.Params = params;
    if (params.MenuItem) params.MenuItem->Clear();
    if (params.ListBox) {
        params.ListBox->Items->Clear();
        params.ListBox->OnClick = [&files](TObject* sender) { OnLanguageListClick(files, sender); };
    }
    // This count is taken before the first-run callback, which reads it to tell whether the folder
    // held no language file.
    files.FileCount = static_cast<int>(LanguageFileNames(files).size());
    if (params.FirstRun) params.FirstRun();
    // Searched again: the first-run callback may just have written a file.
    for (const std::string& name : LanguageFileNames(files))
        AddLanguageMenuItem(files,
                            AnsiString(name.substr(0, name.size() >= 4 ? name.size() - 4 : 0)));

    const AnsiString current(
        Settings::ReadString(params.SettingsKey.c_str(), params.DefaultLanguage.c_str()));
    if (params.MenuItem) {
        for (int i = 0; i < params.MenuItem->Count; ++i) {
            // Only the first item whose caption equals the stored setting is checked.
            if (params.MenuItem->Items[i]->Caption != current) continue;
            params.MenuItem->Items[i]->Checked = true;
            break;
        }
    }
    if (params.ListBox) {
        const int line = params.ListBox->Items->IndexOf(current);
        if (line >= 0) params.ListBox->ItemIndex = line;
    }
    CallApply(files);
}

void OnLanguageMenuClick(VZ_FileRenderEnumerator& files, TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (item == nullptr) return;
    std::string name = item->Caption.str();
    // A single leading '&' in the caption is removed before the name is checked and stored.
    if (!name.empty() && name[0] == '&') name.erase(0, 1);
    if (!IsSafeLanguageName(name)) return;
    item->Checked = true;
    Settings::WriteString(files.Params.SettingsKey.c_str(), name.c_str());
    CallApply(files);
    TListBox* list = files.Params.ListBox;
    // The menu index doubles as the list line, because both were added in the same order.
    const int index = item->MenuIndex;
    if (list && index >= 0 && index < list->Items->Count) list->ItemIndex = index;
}

void OnLanguageListClick(VZ_FileRenderEnumerator& files, TObject* Sender) {
    TListBox* list = files.Params.ListBox;
    if (list == nullptr || list->Items->Count == 0) return;
    const int index = list->ItemIndex;
    if (index < 0 || index >= list->Items->Count) return;
    const std::string name = list->Items->Strings[index].str();
    if (!IsSafeLanguageName(name)) return;
    Settings::WriteString(files.Params.SettingsKey.c_str(), name.c_str());
    CallApply(files);
    TMenuItem* menu = files.Params.MenuItem;
    // The index is already known to be non-negative; only the menu's length remains to check.
    if (menu && index < menu->Count) menu->Items[index]->Checked = true;
}

void EnsureDefaultLanguage() {
    TForm1* form = Form1;
    if (form == nullptr) return;
    // The watcher gets the application object before either early return below.
    form->LanguageWatcher.ApplicationObject = form->LanguageFiles.Params.ApplicationObject;
    // A missing setting or "DISABLED" means nothing is written.
    if (Settings::ReadString(kLanguageSetting, "DISABLED") == "DISABLED") return;
    // The default is written when the folder had no file, or when the setting reads "UPDATE" even
    // if files exist. For example, a setting of "UPDATE" with three files still rewrites English
    // and sets the setting to "English".
    if (form->LanguageFiles.FileCount != 0 &&
        Settings::ReadString(kLanguageSetting, "DISABLED") != "UPDATE")
        return;
    form->AddLogWarning("No language files found. writing default: English.txt");
    form->LanguageWatcher.WriteLanguageFile("English");
    Settings::WriteString(kLanguageSetting, "English");
}

void UpdateLanguageFiles() {
    TForm1* form = Form1;
    if (form == nullptr) return;
    // The texts are applied to the forms first; queued messages are then handled, and the menu,
    // toolbar and window are repainted in the new language.
    ApplyLanguageToForms(form->LanguageWatcher);
    Application->ProcessMessages();
    Application->ProcessMessages();
    form->sSkinProvider1->RepaintMenu();
    form->sToolBar1->Repaint();
    form->Repaint();
    Application->ProcessMessages();
    // Numbered texts of the tree and the preview only change when they are
    // built again; a running job keeps its tree.
    if (form->WorkRunning) return;
    form->ToolButton2Click(form);
    form->ResetPreviewPanel();
}
