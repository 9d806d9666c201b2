// Open, save and folder dialogs, and the script that answers them (and modal
// forms) in tests. Without a script and without peers a dialog is cancelled.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/vcl/classes.h"

namespace vcl {

class TCustomForm;

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofEnableSizing
};
using TOpenOptions = Set<TOpenOption>;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    AnsiString ClassName() const override { return "TOpenDialog"; }
    AnsiString FileName;
    // "Text|*.a;*.b|All|*.*"
    AnsiString Filter;
    // 1-based, as the class library counts.
    int FilterIndex = 1;
    AnsiString InitialDir;
    AnsiString DefaultExt;
    AnsiString Title;
    TOpenOptions Options;
    TStrings* const Files;
    // True when the user chose a file; FileName and Files then hold it. With
    // ofAllowMultiSelect in an open dialog's Options, Files holds every chosen
    // file and FileName the first.
    virtual bool Execute();

protected:
    virtual bool IsSave() const { return false; }

private:
    std::unique_ptr<TStringList> files_;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    AnsiString ClassName() const override { return "TSaveDialog"; }

protected:
    bool IsSave() const override { return true; }
};

// The folder dialog: Path holds the chosen folder.
class TFolderDialog : public TComponent {
public:
    using TComponent::TComponent;
    AnsiString ClassName() const override { return "TFolderDialog"; }
    AnsiString Path;
    AnsiString Root;
    AnsiString Caption;
    virtual bool Execute();
};

// Splits a dialog filter into (description, patterns) pairs.
std::vector<std::pair<AnsiString, AnsiString>> ParseDialogFilter(const AnsiString& filter);
// Appends DefaultExt when the name has no extension (save dialogs).
AnsiString ApplyDefaultExt(const AnsiString& name, const AnsiString& defaultExt);

// Scripted answers, taken first in, first out, by the dialog or modal form
// that comes next. A test that leaves answers unused can check Pending().
class DialogScript {
public:
    // The next file or folder dialog returns `accept` with this name.
    static void PushFile(bool accept, const AnsiString& fileName);
    // The next file dialog is answered with these names, as a user choosing
    // several files does; a dialog that takes one file takes the first. No
    // names is a cancel.
    static void PushFiles(const std::vector<AnsiString>& fileNames);
    // The next ShowModal runs `answer` on the form (set its fields, click its
    // buttons ...) and ends with the modal result it returns; mrNone leaves
    // the form in its modal loop until something sets its ModalResult.
    static void PushModal(std::function<int(TCustomForm* form)> answer);
    static size_t Pending();
    static void Clear();

    struct FileAnswer {
        bool accept;
        // The first name is the dialog's file name; the rest are the other chosen files.
        std::vector<AnsiString> fileNames;
    };
    static bool TakeFile(FileAnswer& answer);
    static bool TakeModal(std::function<int(TCustomForm*)>& answer);
    // What the dialogs asked for, for tests: kind ("open", "save", "folder",
    // "modal:<form name>") in order.
    static std::vector<AnsiString> Log();
    static void Record(const AnsiString& entry);
};

// Shows the dialog on screen (installed by the peers); nullptr when headless.
// The runner sets fileName to the choice; when multiSelect is set it may also
// set fileNames to every chosen file (fileName then the first).
struct FileDialogRequest {
    enum Kind { Open, Save, Folder } kind;
    AnsiString title, filter, initialDir, defaultExt, fileName;
    int filterIndex;
    bool multiSelect;
    std::vector<AnsiString> fileNames;
};
using FileDialogRunner = bool (*)(FileDialogRequest& request);
void SetFileDialogRunner(FileDialogRunner runner);

}  // namespace vcl

using vcl::TFolderDialog;
using vcl::TOpenDialog;
using vcl::TOpenOptions;
using vcl::TSaveDialog;
using enum vcl::TOpenOption;
using vcl::TOpenOption;
