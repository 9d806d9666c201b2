/*
 * Reads the fixture index files and the expected listings under $TROVEX_FIXTURES and parses them
 * into the structs of fixtures.h. Every tab-separated reader splits each line with SplitTabs. Each
 * skips empty lines, lines starting with '#', and rows with too few fields, and treats "-" as an
 * absent value. WhollyHeldByOtherFiles combines the claims and clusters tables with an icat byte
 * check into one verdict.
 */
#include "tests/support/fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/files.h"

namespace fixtures {

using testsupport::ReadLines;

std::string Dir() {
    const char* d = std::getenv("TROVEX_FIXTURES");
    // With the variable unset, PathOf gives "/" followed by the relative path.
    return d ? std::string(d) : std::string();
}

std::string PathOf(const std::string& relative) { return Dir() + "/" + relative; }

// Empty fields are kept: "a\t\tb" gives {"a", "", "b"}, a trailing tab gives a trailing "", and ""
// gives {""}.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        out.push_back(
            line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

std::vector<Volume> Volumes(const std::string& index) {
    std::vector<Volume> out;
    for (const auto& line : ReadLines(PathOf(index))) {
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        // Extra columns are ignored. A numeric column that std::stoull cannot parse throws, and
        // that ends the whole read.
        if (f.size() < 7) continue;
        Volume v;
        v.name = f[0];
        v.image = f[1];
        v.offset = std::stoull(f[2]);
        v.sectorSize = static_cast<uint32_t>(std::stoul(f[3]));
        v.fs = f[4];
        v.startSector = std::stoull(f[5]);
        // "-" in the device column means the volume is not a mapped drive's partition.
        v.device = f[6] == "-" ? std::string() : f[6];
        out.push_back(v);
    }
    return out;
}

std::optional<Volume> FindVolume(const std::string& name, const std::string& index) {
    for (auto& v : Volumes(index))
        if (v.name == name) return v;
    return std::nullopt;
}

std::vector<Disk> Disks() {
    std::vector<Disk> out;
    for (const auto& line : ReadLines(PathOf("disks.tsv"))) {
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        if (f.size() < 4) continue;
        // The columns are name, image, sector size and device, in that order.
        out.push_back(Disk{f[0], f[1], static_cast<uint32_t>(std::stoul(f[2])), f[3]});
    }
    return out;
}

std::string DeviceMap() { return PathOf("devices.ini"); }

std::vector<MmlsLine> Mmls(const std::string& disk) {
    std::vector<MmlsLine> out;
    for (const auto& line : ReadLines(PathOf("expected/" + disk + "/mmls.txt"))) {
        std::istringstream in(line);
        std::string index, slot, end;
        MmlsLine m;
        // The end column is read only to reach the length; lines whose fields cannot be read as
        // numbers are dropped.
        if (!(in >> index >> slot >> m.start >> end >> m.length)) continue;
        // Only slots shaped like "000:001" pass, so rows whose slot column is other text are
        // dropped.
        if (slot.size() != 7 || slot[3] != ':') continue;
        auto open = line.rfind("(0x");
        if (open == std::string::npos) continue;
        m.slot = slot;
        // The two hex digits after the last "(0x" are the type: "(0x0c)" gives 12.
        m.type = static_cast<unsigned>(std::stoul(line.substr(open + 3, 2), nullptr, 16));
        out.push_back(m);
    }
    return out;
}

std::optional<std::vector<uint8_t>> Entry::Content() const {
    // An entry with no saved content gives nullopt without touching the disk.
    if (content.empty()) return std::nullopt;
    return testsupport::TryReadBytes(PathOf(content));
}

std::vector<Entry> Manifest(const std::string& volume) {
    std::vector<Entry> out;
    for (const auto& line : ReadLines(PathOf("expected/" + volume + "/manifest.tsv"))) {
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        if (f.size() < 9) continue;
        Entry e;
        e.type = f[0];
        e.inode = f[1];
        // Only "1" counts as true; any other text is false.
        e.deleted = f[2] == "1";
        e.realloc = f[3] == "1";
        e.size = std::stoull(f[4]);
        e.mtime = f[5];
        e.sha256 = f[6] == "-" ? std::string() : f[6];
        e.content = f[7] == "-" ? std::string() : f[7];
        e.path = f[8];
        out.push_back(e);
    }
    return out;
}

std::vector<DeletedClusters> ClustersInUse(const std::string& volume) {
    std::vector<DeletedClusters> out;
    for (const auto& line : ReadLines(PathOf("expected/" + volume + "/clusters.tsv"))) {
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        if (f.size() < 5) continue;
        DeletedClusters d;
        d.inode = f[0];
        d.clusters = std::stoull(f[1]);
        d.inUse = std::stoull(f[2]);
        // "-" and a real first byte of 0 both become 0.
        d.firstByte = f[3] == "-" ? 0 : std::stoull(f[3]);
        d.path = f[4];
        out.push_back(d);
    }
    return out;
}

std::vector<ClaimedClusters> ClaimsOf(const std::string& volume) {
    std::vector<ClaimedClusters> out;
    const std::string file = PathOf("expected/" + volume + "/claims.tsv");
    // A volume whose build wrote no claims.tsv gives no rows.
    if (!std::filesystem::exists(file)) return out;
    const auto number = [](const std::string& f) { return f == "-" ? 0 : std::stoull(f); };
    for (const auto& line : ReadLines(file)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        if (f.size() < 14) continue;
        ClaimedClusters c;
        c.record = uint32_t(std::stoul(f[0]));
        c.clusters = std::stoull(f[1]);
        // The in-use span has no "by" column, so a row has 14 fields: record, clusters, three for
        // in use, then four each for rewritten and shared, then the path.
        c.inUse = {number(f[2]), number(f[3]), number(f[4]), ""};
        c.rewritten = {number(f[5]), number(f[6]), number(f[7]), f[8] == "-" ? "" : f[8]};
        c.shared = {number(f[9]), number(f[10]), number(f[11]), f[12] == "-" ? "" : f[12]};
        c.path = f[13];
        out.push_back(c);
    }
    return out;
}

bool WhollyHeldByOtherFiles(const std::string& volume, const std::string& path,
                            const std::vector<uint8_t>& icat) {
    // An orphan, which fls lists under $OrphanFiles, comes by its name.
    for (const auto& c : ClaimsOf(volume))
        if (c.path == path || c.path == "$OrphanFiles/" + path) return c.Overwritten();
    for (const auto& d : ClustersInUse(volume))
        if (d.path == path) return d.clusters != 0 && d.inUse == d.clusters;
    // The last one, written as the volume filled up, is empty.
    if (volume != "ntfsholes" || icat.empty()) return false;
    // When the path has no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() < 6 || name[0] != 'h') return false;
    // For a name "h00042.bin" this builds "hole 00042 ", the text the file was written starting
    // with.
    const std::string own = "hole " + name.substr(1, 5) + " ";
    // Bytes shorter than that text, or not starting with it, count as written over.
    return icat.size() < own.size() || !std::equal(own.begin(), own.end(), icat.begin());
}

std::optional<Entry> Find(const std::vector<Entry>& manifest, const std::string& path) {
    std::optional<Entry> found;
    for (const auto& e : manifest) {
        if (e.path != path) continue;
        // A live entry returns at once; otherwise the first deleted one seen is kept.
        if (!e.deleted) return e;
        if (!found) found = e;
    }
    return found;
}

std::optional<FlsLine> ParseFls(const std::string& line) {
    auto tab = line.find('\t');
    // The head must end in ':' right before the first tab; a tab in column 0 is rejected.
    if (tab == std::string::npos || tab == 0 || line[tab - 1] != ':') return std::nullopt;
    std::istringstream head(line.substr(0, tab - 1));
    std::vector<std::string> words;
    for (std::string w; head >> w;) words.push_back(w);
    if (words.size() < 2 || words.size() > 3) return std::nullopt;
    FlsLine out;
    out.type = words[0];
    // With two words, as in "d/d 5:", the entry is live. With three, such as "r/r *
    // 64-128-2(realloc):", the middle "*" marks it deleted.
    out.deleted = words.size() == 3 && words[1] == "*";
    out.inode = words.back();
    const std::string tag = "(realloc)";
    // The strict size check leaves a bare "(realloc)" as the inode instead of stripping it to "".
    if (out.inode.size() > tag.size() &&
        out.inode.compare(out.inode.size() - tag.size(), tag.size(), tag) == 0) {
        out.realloc = true;
        out.inode.resize(out.inode.size() - tag.size());
    }
    auto end = line.find('\t', tab + 1);  // the long form goes on with dates
    // Without a second tab the path runs to the end of the line.
    out.path = line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
    return out;
}

std::vector<FlsLine> Fls(const std::string& volume, bool deletedOnly) {
    std::vector<FlsLine> out;
    auto file = deletedOnly ? "/fls_deleted.txt" : "/fls.txt";
    for (const auto& line : ReadLines(PathOf("expected/" + volume + file)))
        if (auto e = ParseFls(line)) out.push_back(*e);
    return out;
}

}  // namespace fixtures
