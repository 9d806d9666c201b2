// The help module. The compiled help file of the system cannot be shown on
// this platform; its topics are HTML pages in the folder "Help" beside the
// help file ("<topic>.html", else "index.html"), which the module hands to
// its host to open. The module itself starts nothing.
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

constexpr int kHelpContext = 15;

using OpenPageProc = int (*)(const char* path);

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsPlainFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The page of a topic, inside the pages folder (a link out of it is not followed).
std::string PageOf(const std::string& pages, int topic) {
    const std::string folder = RealPath(pages);
    if (folder.empty()) return {};
    for (const std::string& name : {std::to_string(topic) + ".html", std::string("index.html")}) {
        const std::string page = RealPath(pages + "/" + name);
        if (!page.empty() && page.compare(0, folder.size() + 1, folder + "/") == 0 &&
            IsPlainFile(page))
            return page;
    }
    return {};
}

}  // namespace

// Shows one topic; non-zero when it was handed on to be shown.
extern "C" __attribute__((visibility("default"))) int ShowHtmlHelp(const char* helpFile,
                                                                   int command, int topic) {
    if (helpFile == nullptr || command != kHelpContext || topic < 0) return 0;
    const std::string file = helpFile;
    const size_t slash = file.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    const std::string page = PageOf(folder + "/Help", topic);
    if (page.empty()) return 0;
    auto open = reinterpret_cast<OpenPageProc>(::dlsym(RTLD_DEFAULT, "TrovexHelpOpenPage"));
    return open ? open(page.c_str()) : 0;
}
