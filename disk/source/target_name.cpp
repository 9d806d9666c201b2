#include "disk/source/target_name.h"

namespace {

constexpr size_t kMaxNameBytes = 255;

}  // namespace

std::string CleanTargetName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        out += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : ch;
    }
    if (out.size() > kMaxNameBytes) {
        size_t cut = kMaxNameBytes;
        // Back up over UTF-8 continuation bytes so no character is split.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    if (out.empty() || out == ".") return "_";
    if (out == "..") return "__";
    return out;
}

std::string JoinTargetPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += CleanTargetName(name);
    return path;
}
