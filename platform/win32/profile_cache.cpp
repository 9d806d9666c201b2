#include "platform/win32/profile_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "platform/win32/hooks.h"
#include "platform/win32/ini_text.h"

namespace win32::detail {
namespace {

// Longer than any file system's timestamp granularity that a settings file
// may live on (FAT keeps two seconds), with the coarse clock's lag on top.
constexpr int64_t kSettleTime = 3'000'000'000;
// Kept copies: a handful of files are read over and over; more are read once.
constexpr size_t kKeptFiles = 32;
// Larger files are parsed on every read rather than held in memory.
constexpr size_t kKeptBytes = 16u << 20;

std::atomic<int64_t> g_settleTime{kSettleTime};
std::atomic<uint64_t> g_parses{0};

// What tells one state of a file from another, short of its bytes.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    static Stamp Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A change after `readFrom` gives the file times at or after it (less the
// coarse clock's lag), so times that lie well before it cannot come back
// after a change: such a stamp tells every later state of the file apart.
bool Settled(const Stamp& stamp, int64_t readFrom) {
    const int64_t before = readFrom - g_settleTime.load();
    return Nanoseconds(stamp.modified) < before && Nanoseconds(stamp.changed) < before;
}

struct Kept {
    Stamp stamp;
    bool settled = false;  // the stamp alone tells whether the file changed
    std::string bytes;
    std::shared_ptr<const ParsedProfile> parsed;
};

std::mutex g_keptMutex;
// Never destroyed: readers may run while the process exits.
auto* const g_kept = new std::unordered_map<std::string, std::shared_ptr<const Kept>>();

std::string Folded(const std::string& text) {
    std::string out = text;
    // tolower as strncasecmp folds, so both ways of finding agree.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::shared_ptr<ParsedProfile> Parse(std::string bytes) {
    ++g_parses;
    auto parsed = std::make_shared<ParsedProfile>();
    parsed->loaded = true;
    IniText text;
    ParseIniText(std::move(bytes), &text);
    std::string name, key, value;
    for (const std::string& line : text.lines) {
        if (SectionName(line, &name)) {
            parsed->sections.push_back({name, {}, {}});
        } else if (!parsed->sections.empty() && KeyValue(line, &key, &value)) {
            parsed->sections.back().pairs.emplace_back(key, value);
        }
    }
    return parsed;
}

// A copy whose lookups go through the folded names.
std::shared_ptr<const ParsedProfile> Indexed(const ParsedProfile& plain) {
    auto parsed = std::make_shared<ParsedProfile>(plain);
    for (size_t i = 0; i < parsed->sections.size(); ++i) {
        ProfileSection& section = parsed->sections[i];
        parsed->firstSection.emplace(Folded(section.name), i);
        for (size_t k = 0; k < section.pairs.size(); ++k)
            section.firstKey.emplace(Folded(section.pairs[k].first), k);
    }
    parsed->indexed = true;
    return parsed;
}

const std::shared_ptr<const ParsedProfile>& NotLoaded() {
    static const auto* none = new std::shared_ptr<const ParsedProfile>(new ParsedProfile());
    return *none;
}

// The whole file behind the descriptor; a read that fails ends it where it
// failed, as a stream read does.
std::string ReadAll(int fd) {
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
    }
    return bytes;
}

void Keep(const std::string& path, std::shared_ptr<const Kept> kept) {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    if (g_kept->size() >= kKeptFiles && g_kept->find(path) == g_kept->end())
        g_kept->erase(g_kept->begin());
    (*g_kept)[path] = std::move(kept);
}

}  // namespace

const ProfileSection* ParsedProfile::Find(const std::string& section) const {
    const std::string wanted = TrimName(section);
    if (indexed) {
        const auto it = firstSection.find(Folded(wanted));
        return it == firstSection.end() ? nullptr : &sections[it->second];
    }
    for (const ProfileSection& s : sections)
        if (EqualNoCase(s.name, wanted)) return &s;
    return nullptr;
}

const std::string* ParsedProfile::Value(const ProfileSection& section,
                                        const std::string& key) const {
    if (indexed) {
        const auto it = section.firstKey.find(Folded(key));
        return it == section.firstKey.end() ? nullptr : &section.pairs[it->second].second;
    }
    for (const auto& pair : section.pairs)
        if (EqualNoCase(pair.first, key)) return &pair.second;
    return nullptr;
}

std::shared_ptr<const ParsedProfile> ReadProfile(const std::string& path) {
    struct stat st {};
    const bool there = ::stat(path.c_str(), &st) == 0;
    std::shared_ptr<const Kept> kept;
    {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        const auto it = g_kept->find(path);
        if (it != g_kept->end()) kept = it->second;
    }
    if (there && kept && kept->settled && kept->stamp == Stamp::Of(st)) return kept->parsed;

    // Taken before the file is opened: whatever changes it from now on
    // gives it times that are not settled against this.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return NotLoaded();
    struct stat opened {};
    const bool stamped = ::fstat(fd, &opened) == 0;
    std::string bytes = ReadAll(fd);
    ::close(fd);

    std::shared_ptr<const ParsedProfile> parsed;
    if (kept && kept->bytes == bytes)
        parsed = kept->parsed;
    else
        parsed = Parse(bytes);
    if (!stamped || !S_ISREG(opened.st_mode) || bytes.size() > kKeptBytes) return parsed;
    auto fresh = std::make_shared<Kept>();
    fresh->stamp = Stamp::Of(opened);
    fresh->settled = Settled(fresh->stamp, Nanoseconds(now));
    if (fresh->settled && !parsed->indexed) parsed = Indexed(*parsed);
    fresh->parsed = parsed;
    fresh->bytes = std::move(bytes);
    Keep(path, std::move(fresh));
    return parsed;
}

void ForgetProfile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    g_kept->erase(path);
}

}  // namespace win32::detail

namespace win32 {

void SetProfileSettleTime(int64_t nanoseconds) {
    detail::g_settleTime = nanoseconds > 0 ? nanoseconds : detail::kSettleTime;
}

uint64_t ProfileParseCount() { return detail::g_parses.load(); }

}  // namespace win32
