// Glob matching follows the database's rules: in each folder, from the one
// that overrides on, literal names first, then the longest "*suffix" pattern,
// then the other patterns only when nothing matched yet; a heavier pattern
// beats a lighter one, and of equal weight a longer one beats a shorter one.
#include "platform/win32/mime_db.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/win32/text.h"

namespace win32 {

namespace {

std::string Lower(std::string text) {
    // Empty text is skipped so no zero-length buffer is passed.
    if (!text.empty()) CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool ReadText(const std::string& path, std::string& text) {
    // Binary mode keeps the bytes as stored; a file that cannot be opened returns false and leaves
    // text unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Lines of a "a:b" or "a b" table file, comments left out.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A missing file yields no lines; empty lines and those starting with # are dropped.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

struct Glob {
    std::string pattern;  // lower case unless case-sensitive
    std::string type;
    int weight = 50;
    bool caseSensitive = false;
};

// Any of *, ? or [ sends a pattern to fnmatch instead of a plain comparison.
bool HasWildcard(const std::string& text) { return text.find_first_of("*?[") != std::string::npos; }

// The best matches so far: the heaviest weight, then the longest pattern.
class Matches {
public:
    // A type already seen at any weight is ignored, so its first appearance decides. A lighter
    // type is only remembered; a heavier one, or a longer one at equal weight, replaces the best
    // list. After "image/png" at weight 50 with length 5, a type at 50 with length 3 is dropped
    // and one at 80 replaces it.
    void Add(const std::string& type, int weight, size_t patternLength) {
        if (std::find(all_.begin(), all_.end(), type) != all_.end()) return;
        if (weight < weight_) {
            all_.push_back(type);
            return;
        }
        if (weight == weight_ && patternLength < length_) return;
        if (weight > weight_ || patternLength > length_) {
            best_.clear();
            weight_ = weight;
            length_ = patternLength;
        }
        if (std::find(best_.begin(), best_.end(), type) == best_.end()) {
            best_.push_back(type);
            all_.push_back(type);
        }
    }
    bool Empty() const { return best_.empty(); }
    // Among tied best types the alphabetically smallest wins, so ties resolve the same way
    // whichever was added first.
    std::string First() const {
        return best_.empty() ? std::string() : *std::min_element(best_.begin(), best_.end());
    }

private:
    std::vector<std::string> best_, all_;
    int weight_ = 0;
    size_t length_ = 0;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Text of an XML element with its entities resolved.
std::string XmlText(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Only an & with a later ; starts an entity; every other character copies through.
        const size_t semi = raw[i] == '&' ? raw.find(';', i) : std::string::npos;
        if (semi == std::string::npos) {
            out += raw[i];
            continue;
        }
        const std::string name = raw.substr(i + 1, semi - i - 1);
        static const std::pair<const char*, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [entity, c] : kNamed) {
            if (name != entity) continue;
            out += c;
            known = true;
        }
        // A numeric reference, decimal or x-prefixed hex, must parse fully and name a code point
        // from 1 to 0x10FFFF: "&#x41;" becomes "A".
        if (!known && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            char* end = nullptr;
            const unsigned long cp =
                std::strtoul(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
            known = end && *end == '\0' && cp > 0 && cp <= 0x10FFFF;
            if (known) AppendUtf8(out, char32_t(cp));
        }
        // An unknown entity is kept as written, & and ; included.
        if (!known) out += raw.substr(i, semi - i + 1);
        i = semi;
    }
    return out;
}

// The <comment> elements of a type's XML file by language ("" the default).
std::map<std::string, std::string> CommentsOf(const std::string& xml) {
    std::map<std::string, std::string> comments;
    for (size_t at = xml.find("<comment"); at != std::string::npos;
         at = xml.find("<comment", at + 1)) {
        const size_t close = xml.find('>', at);
        if (close == std::string::npos) break;
        const std::string tag = xml.substr(at, close - at);
        // Position 8 is the character after "<comment", so longer tag names such as "<commentary"
        // that only share the prefix are skipped.
        if (tag.size() > 8 && tag[8] != ' ' && tag[8] != '\t' && tag[8] != '\n') continue;
        const size_t end = xml.find("</comment>", close);
        // Self-closing or unterminated comment elements contribute nothing.
        if (tag.back() == '/' || end == std::string::npos) continue;
        std::string lang;
        const size_t attr = tag.find("xml:lang=");
        if (attr != std::string::npos && attr + 9 < tag.size()) {
            // The quote is whichever character follows xml:lang=, so single and double quotes both
            // work.
            const char quote = tag[attr + 9];
            const size_t stop = tag.find(quote, attr + 10);
            if (stop != std::string::npos) lang = tag.substr(attr + 10, stop - attr - 10);
        }
        // emplace keeps the first comment for a language; later ones with the same xml:lang are
        // ignored.
        comments.emplace(lang, XmlText(xml.substr(close + 1, end - close - 1)));
    }
    return comments;
}

// The xml:lang values to look for, most wanted first ("" is a comment
// without one): each wanted language, also without its country; then the
// unmarked comment, which the database's rules take to be English; then the
// English one, since many packages mark their only comment as English. A
// user whose first language is the database's own ("C") reads English, so
// an English comment comes before the unmarked one for them, as desktops
// show it; a "C" after other languages stands for the unmarked comment.
std::vector<std::string> CommentLanguages(const std::vector<std::string>& languages) {
    std::vector<std::string> order;
    auto add = [&order](const std::string& lang) {
        if (std::find(order.begin(), order.end(), lang) == order.end()) order.push_back(lang);
    };
    for (size_t i = 0; i < languages.size(); ++i) {
        std::string lang = languages[i];
        // Traced: ["de_DE", "C"] gives de_DE, de, "", en; ["C"] gives en_US, en, "", the final en
        // being already present.
        if (lang == "C") {
            if (i != 0) {
                add("");
                continue;
            }
            lang = "en_US";
        }
        add(lang);
        const size_t cut = lang.find('_');
        if (cut != std::string::npos) add(lang.substr(0, cut));
    }
    add("");
    add("en");
    return order;
}

}  // namespace

struct MimeDatabase::Folder {
    std::string path;
    std::vector<Glob> literals, suffixes, others;  // by weight, heaviest first
    // aliases maps an alias to its type; icons maps a type to its icon name.
    std::map<std::string, std::string> aliases, icons;
    std::set<std::string> types;

    explicit Folder(std::string folder) : path(std::move(folder)) {
        std::vector<Glob> globs;
        // All globs are gathered first so duplicates can be recognised across the whole file.
        for (const std::string& line : Lines(path + "/globs2")) ParseGlob(line, globs);
        // A case-sensitive pattern is also written without its flag, for
        // readers that know no flags; that copy is not a pattern of its own.
        std::set<std::pair<std::string, std::string>> sensitive;
        for (const Glob& g : globs)
            if (g.caseSensitive) sensitive.emplace(g.type, g.pattern);
        for (Glob& g : globs)
            if (g.caseSensitive || !sensitive.count({g.type, g.pattern})) AddGlob(std::move(g));
        for (const std::string& line : Lines(path + "/aliases")) {
            const size_t space = line.find(' ');
            // Lines without a space are ignored; everything after the first space is the target
            // type.
            if (space != std::string::npos)
                aliases.emplace(line.substr(0, space), line.substr(space + 1));
        }
        for (const std::string& line : Lines(path + "/icons")) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                icons.emplace(line.substr(0, colon), line.substr(colon + 1));
        }
        // Canonical accepts only names listed in some folder's types file.
        for (const std::string& line : Lines(path + "/types")) types.insert(line);
    }

    // "weight:type:pattern[:flags]"
    static void ParseGlob(const std::string& line, std::vector<Glob>& globs) {
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) return;
        Glob glob;
        // A weight that is not a number becomes 0 by atoi.
        glob.weight = std::atoi(line.substr(0, a).c_str());
        glob.type = line.substr(a + 1, b - a - 1);
        glob.pattern = line.substr(b + 1);
        const size_t flags = glob.pattern.find(':');
        if (flags != std::string::npos) {
            // Any flags text containing "cs" marks the pattern case-sensitive; the flags are then
            // cut off the pattern.
            glob.caseSensitive = glob.pattern.find("cs", flags) != std::string::npos;
            glob.pattern.resize(flags);
        }
        // An empty pattern or the __NOGLOBS__ marker adds nothing.
        if (!glob.pattern.empty() && glob.pattern != "__NOGLOBS__") globs.push_back(glob);
    }

    void AddGlob(Glob glob) {
        // Case-insensitive patterns are stored lowered so Match can compare them with the lowered
        // name.
        if (!glob.caseSensitive) glob.pattern = Lower(glob.pattern);
        // No wildcard makes a literal; "*" followed by wildcard-free text makes a suffix; anything
        // else goes to fnmatch.
        if (!HasWildcard(glob.pattern))
            literals.push_back(std::move(glob));
        else if (glob.pattern[0] == '*' && !HasWildcard(glob.pattern.substr(1)))
            suffixes.push_back(std::move(glob));
        else
            others.push_back(std::move(glob));
    }

    // The longest suffix patterns that end the name, each added; false for none.
    // The first character of a name never takes part in a suffix.
    static bool AddLongestSuffixes(const std::vector<const Glob*>& globs, const std::string& name,
                                   Matches& matches) {
        size_t best = 0;
        // The suffix must be strictly shorter than the name: "*.txt" matches "a.txt" but not
        // ".txt".
        for (const Glob* g : globs)
            if (g->pattern.size() - 1 < name.size() && EndsWith(name, g->pattern.substr(1)))
                best = std::max(best, g->pattern.size());
        // Every pattern of the longest matching length is added, so types sharing a suffix still
        // compete by weight.
        for (const Glob* g : globs)
            if (g->pattern.size() == best && EndsWith(name, g->pattern.substr(1)))
                matches.Add(g->type, g->weight, g->pattern.size());
        return best != 0;
    }

    void Match(const std::string& name, Matches& matches) const {
        const std::string lower = Lower(name);
        auto nameFor = [&](const Glob& g) -> const std::string& {
            return g.caseSensitive ? name : lower;
        };
        // Literals are checked even when earlier folders matched; after them, any match so far
        // stops the search before suffixes.
        for (const Glob& g : literals)
            if (g.pattern == nameFor(g)) matches.Add(g.type, g.weight, g.pattern.size());
        if (!matches.Empty()) return;
        std::vector<const Glob*> insensitive, all;
        for (const Glob& g : suffixes) {
            all.push_back(&g);
            if (!g.caseSensitive) insensitive.push_back(&g);
        }
        // Case-insensitive suffixes are tried on the lowered name, then all suffixes on the name
        // as given, so case-sensitive ones need the exact case.
        AddLongestSuffixes(insensitive, lower, matches);
        AddLongestSuffixes(all, name, matches);
        if (!matches.Empty()) return;
        // Other patterns run only when no literal or suffix has matched in this or any earlier
        // folder.
        for (const Glob& g : others)
            if (fnmatch(g.pattern.c_str(), nameFor(g).c_str(), 0) == 0)
                matches.Add(g.type, g.weight, g.pattern.size());
    }
};

MimeDatabase::MimeDatabase(std::vector<std::string> folders, std::vector<std::string> languages)
    : languages_(std::move(languages)) {
    // Each folder's files are read once here, in the given order, which is the order every lookup
    // walks.
    for (std::string& folder : folders) folders_.push_back(std::make_unique<Folder>(folder));
}

MimeDatabase::~MimeDatabase() = default;

MimeDatabase& MimeDatabase::System() {
    // Built once on first use; later changes to the environment are not seen.
    static MimeDatabase database = [] {
        std::vector<std::string> folders;
        const char* home = std::getenv("XDG_DATA_HOME");
        const char* user = std::getenv("HOME");
        // The user's folder comes first, then each entry of XDG_DATA_DIRS or the default list, so
        // user definitions are found before system ones.
        if (home && *home)
            folders.push_back(std::string(home) + "/mime");
        else if (user && *user)
            folders.push_back(std::string(user) + "/.local/share/mime");
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
        for (std::string dir; std::getline(list, dir, ':');)
            if (!dir.empty()) folders.push_back(dir + "/mime");
        return MimeDatabase(std::move(folders), MimeLanguagesOfEnvironment());
    }();
    return database;
}

std::string MimeDatabase::TypeOfFileName(const std::string& fileName) const {
    Matches matches;
    // One Matches object is shared across folders, so each folder's Match sees what earlier ones
    // found; no match gives an empty string.
    for (const auto& folder : folders_) folder->Match(fileName, matches);
    return matches.First();
}

std::string MimeDatabase::Canonical(const std::string& name) const {
    std::string type = name;
    for (const auto& folder : folders_) {
        // Only the first folder holding the alias applies; the result must then be a known type of
        // some folder, else "" is returned.
        auto alias = folder->aliases.find(name);
        if (alias != folder->aliases.end()) {
            type = alias->second;
            break;
        }
    }
    for (const auto& folder : folders_)
        if (folder->types.count(type)) return type;
    return {};
}

std::string MimeDatabase::Comment(const std::string& type) const {
    // The mutex guards the comments_ cache that this const method fills.
    std::lock_guard<std::mutex> lock(mutex_);
    auto known = comments_.find(type);
    if (known != comments_.end()) return known->second;
    std::map<std::string, std::string> comments;
    std::string xml;
    for (const auto& folder : folders_)
        if (ReadText(folder->path + "/" + Lower(type) + ".xml", xml)) {
            comments = CommentsOf(xml);
            break;
        }
    std::string comment;
    for (const std::string& lang : CommentLanguages(languages_)) {
        auto it = comments.find(lang);
        if (it != comments.end() && !it->second.empty()) {
            comment = it->second;
            break;
        }
    }
    // Without a usable comment the type name itself is the description; the result is cached
    // either way, so a missing file is looked for only once per type.
    if (comment.empty()) comment = type;
    return comments_.emplace(type, comment).first->second;
}

std::string MimeDatabase::IconName(const std::string& type) const {
    for (const auto& folder : folders_) {
        auto icon = folder->icons.find(type);
        if (icon != folder->icons.end()) return icon->second;
    }
    // Without an icons entry the name is the type with / replaced by -, so "text/plain" becomes
    // "text-plain".
    std::string name = type;
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

std::vector<std::string> MimeLanguagesOfEnvironment() {
    auto value = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    // LANGUAGE, LC_ALL, LC_MESSAGES and LANG are tried in turn; the first nonempty one is read as
    // a colon-separated list.
    std::string list = value("LANGUAGE");
    if (list.empty()) list = value("LC_ALL");
    if (list.empty()) list = value("LC_MESSAGES");
    if (list.empty()) list = value("LANG");
    std::vector<std::string> languages;
    std::istringstream parts(list);
    for (std::string part; std::getline(parts, part, ':');) {
        // The encoding and modifier are cut off: "de_DE.UTF-8@euro" becomes "de_DE".
        part = part.substr(0, part.find_first_of(".@"));
        if (part == "POSIX") part = "C";
        // The database's own descriptions are the American English ones.
        if (part == "en_US") part = "C";
        if (!part.empty()) languages.push_back(part);
    }
    // "C" is appended when absent, so CommentLanguages always reaches the unmarked comment.
    if (std::find(languages.begin(), languages.end(), "C") == languages.end())
        languages.push_back("C");
    return languages;
}

}  // namespace win32
