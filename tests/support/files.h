// Whole files read and written by the tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace testsupport {

// The file's bytes as text, "" when it cannot be read.
std::string ReadText(const std::string& path);

// The file's lines (without their '\n'), none when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// The file's bytes, empty when it cannot be read.
Bytes ReadBytes(const std::string& path);

// The file's bytes, nothing when it cannot be opened (so that a missing file
// differs from an empty one).
std::optional<Bytes> TryReadBytes(const std::string& path);

// Replaces the file; false when it could not be written whole.
bool WriteText(const std::string& path, const std::string& text);
bool WriteBytes(const std::string& path, const Bytes& bytes);

bool Exists(const std::string& path);

}  // namespace testsupport
