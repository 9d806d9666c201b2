#include "disk/source/target_name.h"

void CutUtf8(std::string& text, size_t bytes) {
    if (text.size() <= bytes) return;
    size_t cut = bytes;
    // Back up over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

void CutKeepingExtension(std::string& name, size_t bytes) {
    if (name.size() <= bytes) return;
    const size_t dot = name.rfind('.');
    // The extension starts at the last dot that is not the first character;
    // one that leaves no room for a stem is cut with the rest.
    if (dot == std::string::npos || dot == 0 || name.size() - dot >= bytes) {
        CutUtf8(name, bytes);
        return;
    }
    std::string extension = name.substr(dot);
    name.resize(dot);
    CutUtf8(name, bytes - extension.size());
    name += extension;
}

std::string CleanTargetName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        out += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : ch;
    }
    CutKeepingExtension(out, kMaxTargetNameBytes);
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
