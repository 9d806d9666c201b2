// Fuzz target for the D-Shader tokenizer and evaluator. Input: a mode byte, a
// match-position byte, the script up to a 0xFF byte, then the data. Script
// and data are copied into blocks of their exact size, so a read past either
// end is caught by the address sanitizer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "scan/dshader/shader_evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2) return 0;
    static const int32_t modes[] = {kShaderModeSize, kShaderModeCheckUp, kShaderModeSyntax};
    const int32_t mode = modes[input[0] % 3];
    const size_t match = input[1];
    input += 2;
    size -= 2;
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(input, 0xFF, size));
    const size_t scriptLength = split ? static_cast<size_t>(split - input) : size;
    std::vector<char> script(input, input + scriptLength);
    std::vector<uint8_t> data;
    if (split) data.assign(split + 1, input + size);

    ShaderEvaluator ev;
    ev.Mode = mode;
    ev.SetData(data.empty() ? nullptr : data.data(), data.size(), match);
    ShaderValue value = MakeShaderValue();
    ev.Evaluate(script.empty() ? "" : script.data(), script.size(), value);
    // The value's text always ends inside its buffer.
    if (std::memchr(value.Text, 0, sizeof value.Text) == nullptr) __builtin_trap();
    return 0;
}
