// The interface-language lists: the radio items of View > Language and the
// lines of the Options dialog's language list, one per language file, and the
// switch to the language picked in either.
#pragma once

#include "platform/vcl/vcl.h"

using LanguageCallback = void (*)();

// Where the language files are and which lists show them.
struct VZ_FR_Params {
    AnsiString Mask = "*.*";  // "*.txt" once built
    AnsiString Folder;        // "Languages", below the program folder
    AnsiString SettingsKey;   // "UI.Language.CurrentLanguage"
    AnsiString DefaultLanguage;
    TMenuItem* MenuItem = nullptr;
    TListBox* ListBox = nullptr;
    LanguageCallback FirstRun = nullptr;
    LanguageCallback Apply = nullptr;
    TComponent* ApplicationObject = nullptr;
};

struct VZ_FileRenderEnumerator {
    VZ_FR_Params Params;
    int FileCount = 0;
};

// Builds both lists from the language files and applies the current language.
void BuildLanguageMenu(VZ_FileRenderEnumerator& files, VZ_FR_Params params);
// The program folder followed by the folder field, without a trailing separator.
AnsiString LanguageFilePath(const VZ_FileRenderEnumerator& files);
// One menu item and one list line; a name that could leave the folder is refused.
void AddLanguageMenuItem(VZ_FileRenderEnumerator& files, const AnsiString& name);
void OnLanguageMenuClick(VZ_FileRenderEnumerator& files, TObject* Sender);
void OnLanguageListClick(VZ_FileRenderEnumerator& files, TObject* Sender);
// The main window's first-run and apply callbacks.
void EnsureDefaultLanguage();
void UpdateLanguageFiles();
