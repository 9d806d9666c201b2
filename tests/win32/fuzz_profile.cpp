// Any bytes as an ini file: reads never crash, and a write keeps the file readable.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win32/win32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        const char* root = std::getenv("TROVEX_TEST_TMP");
        std::string f = root && *root ? root : "/tmp/trovex-fuzz-profile";
        std::system(("mkdir -p '" + f + "'").c_str());
        return f;
    }();
    static int counter = 0;
    const std::string path = folder + "/fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    char buffer[64];
    GetPrivateProfileStringA("MAIN", "UI.Language.CurrentLanguage", "x", buffer, sizeof buffer,
                             path.c_str());
    GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, path.c_str());
    GetPrivateProfileStringA("SF", nullptr, "", buffer, 7, path.c_str());
    // Writing replaces the file through a rename: done now and then to keep the run short.
    if (++counter % 64 == 0) {
        WritePrivateProfileStringA("MAIN", "Written", "yes", path.c_str());
        GetPrivateProfileStringA("MAIN", "Written", "", buffer, sizeof buffer, path.c_str());
        if (std::string(buffer) != "yes") std::abort();
    }
    return 0;
}
