// The readable list of formats from which the build makes the default format
// database: blocks that start with "[format]" followed by "key = value"
// lines; '#' starts a comment line.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct FormatEntry {
    std::string Name;
    std::string Extension;
    std::string Group;
    std::string Signature;  // "0x" and digit pairs, as the format editor writes it
    int32_t Offset = 0;
    std::string Footer;  // the same form, or empty
    int32_t MaxSize = 0;
    std::string SizeScript;
    std::string CheckUps;
    int Line = 0;  // of the "[format]" line, for messages
};

// Reads every block; false with `error` naming the line at the first fault.
// Refused: a key outside a block, an unknown or repeated key, a number that
// is no 32-bit integer, a signature or footer not in the hexadecimal form, a
// block without a name or signature.
bool ParseFormatList(std::istream& in, std::vector<FormatEntry>& out, std::string& error);

// Checks a script in the evaluator's syntax mode: it must give a value of
// `kind` without any reported error, and fit the finder's script field.
// Empty scripts pass.
bool CheckScript(const std::string& script, uint8_t kind, std::string& error);
