/*
 * Runs file and folder dialogs, first answering them from a queue that tests fill. Failing that it
 * uses a runner that the display side installs. A process-wide Script holds the queued file
 * answers and the modal answers, plus a log of the dialogs shown, all under one mutex. TOpenDialog
 * and TFolderDialog build a FileDialogRequest on the main thread, pass it to RunFileDialog, and
 * copy the chosen names back only when it returns true.
 */
#include "platform/vcl/dialogs.h"

#include <cstdio>
#include <mutex>

#include "platform/vcl/mainthread.h"

namespace vcl {
namespace {

// Each DialogScript call takes mutex for its whole access, so tests may queue answers from any
// thread.
struct Script {
    std::mutex mutex;
    std::deque<DialogScript::FileAnswer> files;
    std::deque<std::function<int(TCustomForm*)>> modals;
    std::vector<AnsiString> log;
};

Script& TheScript() {
    static Script script;
    return script;
}

FileDialogRunner g_runner = nullptr;

// Records the kind, then takes a scripted answer, then the installed runner; with neither it
// prints a note and cancels. kinds is indexed by request.kind, so its order must follow that
// enum's values.
bool RunFileDialog(FileDialogRequest& request) {
    static const char* kinds[] = {"open", "save", "folder"};
    DialogScript::Record(kinds[request.kind]);
    DialogScript::FileAnswer answer;
    if (DialogScript::TakeFile(answer)) {
        // A scripted answer never sets filterIndex, so the request keeps the index it was built
        // with.
        if (!answer.accept || answer.fileNames.empty()) return false;
        request.fileName = answer.fileNames.front();
        request.fileNames.clear();
        if (request.multiSelect) request.fileNames = answer.fileNames;
        return true;
    }
    if (g_runner) return g_runner(request);
    std::fprintf(stderr, "%s dialog shown without a display; cancelled\n", kinds[request.kind]);
    return false;
}

}  // namespace

void SetFileDialogRunner(FileDialogRunner runner) { g_runner = runner; }

void DialogScript::PushFile(bool accept, const AnsiString& fileName) {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    TheScript().files.push_back({accept, {fileName}});
}

void DialogScript::PushFiles(const std::vector<AnsiString>& fileNames) {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    // An empty list queues a cancel.
    TheScript().files.push_back({!fileNames.empty(), fileNames});
}

void DialogScript::PushModal(std::function<int(TCustomForm* form)> answer) {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    TheScript().modals.push_back(std::move(answer));
}

size_t DialogScript::Pending() {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    return TheScript().files.size() + TheScript().modals.size();
}

void DialogScript::Clear() {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    TheScript().files.clear();
    TheScript().modals.clear();
    TheScript().log.clear();
}

bool DialogScript::TakeFile(FileAnswer& answer) {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    if (TheScript().files.empty()) return false;
    answer = TheScript().files.front();
    TheScript().files.pop_front();
    return true;
}

bool DialogScript::TakeModal(std::function<int(TCustomForm*)>& answer) {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    if (TheScript().modals.empty()) return false;
    answer = std::move(TheScript().modals.front());
    TheScript().modals.pop_front();
    return true;
}

std::vector<AnsiString> DialogScript::Log() {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    return TheScript().log;
}

void DialogScript::Record(const AnsiString& entry) {
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    TheScript().log.push_back(entry);
}

// "Text|*.txt|All|*.*" gives (Text, *.txt) and (All, *.*); an empty filter gives no pairs.
std::vector<std::pair<AnsiString, AnsiString>> ParseDialogFilter(const AnsiString& filter) {
    std::vector<std::pair<AnsiString, AnsiString>> out;
    std::vector<std::string> parts;
    std::string current;
    for (char c : filter.str()) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    // A description without its patterns is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        out.emplace_back(AnsiString(parts[i]), AnsiString(parts[i + 1]));
    return out;
}

AnsiString ApplyDefaultExt(const AnsiString& name, const AnsiString& defaultExt) {
    if (name.IsEmpty() || defaultExt.IsEmpty() || !ExtractFileExt(name).IsEmpty()) return name;
    // defaultExt is not empty here, so index 1, the first character, exists: "report" with "txt"
    // or ".txt" becomes "report.txt", and "a.csv" stays as it is.
    AnsiString ext = defaultExt[1] == '.' ? defaultExt : "." + defaultExt;
    return name + ext;
}

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TComponent(AOwner), Files(new TStringList), files_(static_cast<TStringList*>(Files)) {}

bool TOpenDialog::Execute() {
    // The dialog runs inside OnMainThread; a cancel returns false before FileName, Files and
    // FilterIndex are touched.
    return OnMainThread([this] {
        // A save dialog names one file whatever its options say.
        bool multi = !IsSave() && Options.Contains(ofAllowMultiSelect);
        FileDialogRequest request{IsSave() ? FileDialogRequest::Save : FileDialogRequest::Open,
                                  Title,
                                  Filter,
                                  InitialDir,
                                  DefaultExt,
                                  FileName,
                                  FilterIndex,
                                  multi,
                                  {}};
        if (!RunFileDialog(request)) return false;
        FilterIndex = request.filterIndex;
        Files->Clear();
        // In multi-select mode FileName is the first pick and Files lists all of them. Otherwise
        // Files holds the one name, with the default extension added only when saving.
        if (multi && !request.fileNames.empty()) {
            FileName = request.fileNames.front();
            for (const AnsiString& name : request.fileNames) Files->Add(name);
            return true;
        }
        FileName = IsSave() ? ApplyDefaultExt(request.fileName, DefaultExt) : request.fileName;
        Files->Add(FileName);
        return true;
    });
}

bool TFolderDialog::Execute() {
    return OnMainThread([this] {
        // Caption is the title, Root the starting folder and Path the starting name; the filter
        // index is 1 and only one folder can be chosen.
        FileDialogRequest request{
            FileDialogRequest::Folder, Caption, "", Root, "", Path, 1, false, {}};
        if (!RunFileDialog(request)) return false;
        Path = request.fileName;
        return true;
    });
}

}  // namespace vcl
