/*
 * Whole-file read and write helpers used by the tests. They open a stream in binary mode, so no
 * newline translation happens. They report failure as an empty result, a nullopt or false.
 */
#include "tests/support/files.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace testsupport {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open makes the first iterator equal the end iterator, so the result
    // is an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    // Lines are split on '\n' only, so a '\r' before it stays in the line.
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// A missing file and an empty file both give empty bytes here.
Bytes ReadBytes(const std::string& path) { return TryReadBytes(path).value_or(Bytes{}); }

std::optional<Bytes> TryReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Only a failed open gives nullopt; a file that opens but cannot be read gives empty bytes.
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream's state covers both a failed open and a failed write.
    return bool(out);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool Exists(const std::string& path) {
    // The result is true for any path stat accepts, directories included.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace testsupport
