#include "disk/source/target_name.h"

void CutUtf8(std::string& text, size_t bytes) {
    if (text.size() <= bytes) return;
    size_t cut = bytes;
    // Back up over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

std::string CleanTargetName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        out += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : ch;
    }
    CutUtf8(out, kMaxTargetNameBytes);
    if (out.empty() || out == ".") return "_";
    if (out == "..") return "__";
    return out;
}

void AppendTargetName(std::string& folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    folder += CleanTargetName(name);
}

std::string JoinTargetPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    AppendTargetName(path, name);
    return path;
}
