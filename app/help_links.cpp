// The Help menu: the user's manual through the help module "kv_help" and the
// web pages whose addresses "Settings.ini" keeps.
#include "app/help_links.h"

#include <filesystem>
#include <string>

#include "app/main_form.h"
#include "core/tavro/settings/keys.h"
#include "core/tavro/settings/settings.h"
#include "core/tavro/text/lang.h"
#include "platform/win32/win32.h"

namespace {

// The help-context command of the help interface.
constexpr int kHelpContext = 15;
constexpr int kUsersManual = 3;
constexpr const char* kHelpModule = "kv_help.dll";

using ShowHtmlHelpProc = int (*)(const char* helpFile, int command, int topic);

struct ModuleHolder {
    HMODULE module;
    ~ModuleHolder() {
        if (module) FreeLibrary(module);
    }
};

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// Only web and mail addresses go to the shell.
bool IsWebAddress(const std::string& value) {
    const std::string lower = Lower(value);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 ||
           lower.rfind("mailto:", 0) == 0;
}

// The help pages' folder as the help module names its pages (links resolved).
std::string HelpPages() {
    std::error_code error;
    return std::filesystem::weakly_canonical(ProgramFolder() + "Help", error).string() + "/";
}

// On the main thread: the failure in the user's words, with the path, so the
// user can still open it by hand.
void ShowOpenFailure(const std::string& target, int exitCode) {
    if (Form1 == nullptr) return;
    std::string text;
    if (target.rfind(HelpPages(), 0) == 0)
        text = LangFill(g(242,
                          "The user's manual cannot be shown: no web browser is set up on this "
                          "system. The manual is the page %1"),
                        {target});
    else
        text = LangFill(g(243,
                          "Nothing on this system could open %1 (xdg-open ended with code %2). "
                          "Install or choose a program for it, or open it by hand."),
                        {target, std::to_string(exitCode)});
    Form1->AddLogError(text.c_str());
    MessageBoxA(Form1->GetHandle(), text.c_str(), "Karvo Recovery", MB_OK | MB_ICONWARNING);
}

}  // namespace

void WatchOpenFailures() {
    win32::SetLaunchFailureHandler([](const std::vector<std::string>& argv, int exitCode) {
        const std::string target = argv.empty() ? std::string() : argv.back();
        vcl::PostToMainThread([target, exitCode] { ShowOpenFailure(target, exitCode); });
    });
}

void StopWatchingOpenFailures() { win32::SetLaunchFailureHandler(nullptr); }

// The help module shows a page through its host, so that the page is opened
// the way the program opens everything (an argument list, the test recorder).
extern "C" __attribute__((visibility("default"))) int TrovexHelpOpenPage(const char* path) {
    if (path == nullptr || *path != '/') return 0;
    const intptr_t result = reinterpret_cast<intptr_t>(
        ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? 1 : 0;
}

void TForm1::OpenLink(const char* key) {
    const std::string value = Settings::ReadString(key, "about:blank");
    if (!IsWebAddress(value)) {
        // The shell would refuse it anyway; the user learns why nothing opens.
        AddLogWarning(LangFill(g(244,
                                 "No web address is set for this link (%1 in Settings.ini); only "
                                 "http, https and mailto addresses are opened"),
                               {key})
                          .c_str());
        return;
    }
    ShellExecuteA(GetHandle(), "open", value.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::W1Click(TObject* Sender) { OpenLink(Settings::Keys::LinkWebsite); }
void TForm1::C2Click(TObject* Sender) { OpenLink(Settings::Keys::LinkContact); }
void TForm1::T1Click(TObject* Sender) { OpenLink(Settings::Keys::LinkTechSupport); }
void TForm1::C1Click(TObject* Sender) { OpenLink(Settings::Keys::LinkCheckUpdates); }
void TForm1::F2Click(TObject* Sender) { OpenLink(Settings::Keys::LinkFaq); }

void TForm1::U1Click(TObject* Sender) { ShowHelpTopic(kUsersManual); }

void TForm1::ShowHelpTopic(int topic) {
    const std::string folder = ProgramFolder();
    ModuleHolder holder{LoadLibraryA((folder + kHelpModule).c_str())};
    if (holder.module == nullptr) {
        AddLogError("kv_help.dll is missing. Please reinstall application");
        return;
    }
    auto show = reinterpret_cast<ShowHtmlHelpProc>(
        reinterpret_cast<void*>(GetProcAddress(holder.module, "ShowHtmlHelp")));
    if (show == nullptr) {
        AddLogError("Wrong version of kv_help.dll => ShowHtmlHelp not found");
        return;
    }
    if (show((folder + "Help.chm").c_str(), kHelpContext, topic) != 0) return;
    std::error_code error;
    if (!std::filesystem::is_directory(folder + "Help", error)) {
        AddLogError(LangFill(g(245,
                               "Help topic %1 cannot be shown: the HTML help folder \"Help\" "
                               "beside the program is missing"),
                             {std::to_string(topic)})
                        .c_str());
        return;
    }
    // The pages are there, but nothing could be started to show them.
    const std::string text = LangFill(g(246,
                                        "The user's manual cannot be shown: no program to open "
                                        "web pages (xdg-open) could be started. The manual's "
                                        "pages are in %1"),
                                      {folder + "Help"});
    AddLogError(text.c_str());
    MessageBoxA(GetHandle(), text.c_str(), "Karvo Recovery", MB_OK | MB_ICONWARNING);
}
