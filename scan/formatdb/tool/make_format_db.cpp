// Build-time tool: makes the default format database from its readable list.
//   make_format_db <list of formats> <folder>
// writes "vzfmt.dat" and "vzstr.dat" into the folder through the same writer
// as the format editor and loads them back through the readers' loader, so
// the build never ships a database the programs would refuse.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "platform/win32/hooks.h"
#include "scan/dshader/shader_value.h"
#include "scan/formatdb/format_db.h"
#include "scan/formatdb/tool/format_list.h"

namespace {

using TAVRO::System::Strings::TStr;

int Fail(const std::string& text) {
    std::fprintf(stderr, "make_format_db: %s\n", text.c_str());
    return 1;
}

bool AddEntry(TFormatStore& store, const FormatEntry& e) {
    return store.AddRecord(TStr(e.Name), TStr(e.Extension), TStr(e.Signature), e.Offset,
                           TStr(e.SizeScript), TStr(e.Footer), e.MaxSize, TStr(e.CheckUps),
                           TStr(e.Group)) == FormatStoreResult::Stored;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: make_format_db <list of formats> <folder>");
    const std::string listPath = argv[1];
    const std::string folder = argv[2];

    if (!TAVRO::System::Memory::vinit()) return Fail("no memory");
    // The file layer logs its failures in the program folder: here, the
    // folder being written.
    win32::SetProgramFolderOverride(folder);

    std::ifstream in(listPath);
    if (!in) return Fail("cannot read " + listPath);
    std::vector<FormatEntry> entries;
    std::string error;
    if (!ParseFormatList(in, entries, error)) return Fail(listPath + ": " + error);

    auto store = std::make_unique<TFormatStore>();
    for (const FormatEntry& e : entries) {
        const std::string where = listPath + ": format at line " + std::to_string(e.Line) + ": ";
        if (!CheckScript(e.SizeScript, kShaderNumber, error) ||
            !CheckScript(e.CheckUps, kShaderBoolean, error)) {
            return Fail(where + error);
        }
        if (!AddEntry(*store, e)) return Fail(where + "cannot be stored");
    }
    if (!SaveFormatDatabase(folder, *store))
        return Fail("cannot write the database into " + folder);

    auto back = std::make_unique<TFormatStore>();
    std::string why;
    if (LoadFormatDatabase(folder, *back, &why) != FormatDbStatus::Loaded) {
        return Fail("the written database does not load: " + why);
    }
    if (back->Count != entries.size()) return Fail("the written database lost records");
    std::printf("make_format_db: %u formats written to %s\n", back->Count, folder.c_str());
    return 0;
}
