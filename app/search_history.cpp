/*
 * Loads, parses, extends and saves the mask history file with POSIX calls. Loading reads at most
 * one byte more than a valid file can hold, so the parser can reject a file that is too large
 * without reading all of it. Parsing either accepts the whole list or leaves the caller's list
 * unchanged. Saving writes a temporary file, syncs it and renames it over the old file, and
 * removes the temporary file if any step fails.
 */
#include "app/search_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// A mask line longer than this, or a file larger than the list can be, is
// not a list this program wrote.
constexpr size_t kMaxLineBytes = 1024;
// Each line may hold up to 1024 bytes plus CR LF: 27 × 1026 = 27702 bytes.
constexpr size_t kMaxFileBytes = kSearchHistoryLimit * (kMaxLineBytes + 2);

// Only spaces and tabs are stripped. An all-blank string gives an empty result.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A write may store only part of the data, so the loop goes on from where it stopped and retries
// after a signal interruption (EINTR).
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A missing file (ENOENT) is Missing, any other stat failure is Unreadable, and something that is
// not a regular file, such as a folder, is Damaged.
HistoryRead LoadSearchHistory(const std::string& path, std::vector<std::string>& masks) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? HistoryRead::Missing : HistoryRead::Unreadable;
    if (!S_ISREG(info.st_mode)) return HistoryRead::Damaged;
    std::ifstream in(path, std::ios::binary);
    if (!in) return HistoryRead::Unreadable;
    std::string bytes;
    // Reading up to 27703 bytes means a file larger than the limit comes back one byte too long,
    // and ParseSearchHistory then rejects it.
    bytes.resize(kMaxFileBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return ParseSearchHistory(bytes, masks) ? HistoryRead::Loaded : HistoryRead::Damaged;
}

// The text is split at LF and one CR is removed from the end of each line. A final CR LF adds no
// empty entry, because the loop stops once start reaches the end. For example, "a\r\nb\r\n" gives
// ["a","b"], but an empty line in the middle is kept as an empty mask. Empty input gives an empty
// list.
bool ParseSearchHistory(const std::string& bytes, std::vector<std::string>& masks) {
    if (bytes.size() > kMaxFileBytes || bytes.find('\0') != std::string::npos) return false;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLineBytes || line.find('\r') != std::string::npos) return false;
        // This check runs before the push, so a 28th line rejects the whole file.
        if (lines.size() == kSearchHistoryLimit) return false;
        lines.push_back(std::move(line));
        start = end + 1;
    }
    masks = std::move(lines);
    return true;
}

bool SaveSearchHistory(const std::string& path, const std::vector<std::string>& masks) {
    std::string text;
    // Every mask is followed by CR LF, so ParseSearchHistory reads back exactly the same list.
    for (const std::string& mask : masks) text += mask + "\r\n";
    // The process id in the name keeps two running copies of the program from writing the same
    // temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    // The data is synced before the rename, so the old file is replaced only once the new content
    // is on disk.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The checks use the trimmed text, but the text is stored as typed. Duplicates are matched
// exactly, so " a" and "a" can both be in the list.
bool AddToSearchHistory(std::vector<std::string>& masks, const std::string& typed) {
    const std::string trimmed = Trimmed(typed);
    if (trimmed.empty() || trimmed == "*.*" || trimmed == "*") return false;
    // A mask with a line break would come back as two entries.
    if (typed.find_first_of("\r\n") != std::string::npos || typed.size() > kMaxLineBytes)
        return false;
    if (std::find(masks.begin(), masks.end(), typed) != masks.end()) return false;
    if (masks.size() >= kSearchHistoryLimit)
        masks.erase(masks.begin(), masks.end() - (kSearchHistoryLimit - 1));
    masks.push_back(typed);
    return true;
}
