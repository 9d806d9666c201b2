// The default format database in the program folder: it loads through the
// readers' loader with the formats users expect, and its scripts give the
// right answers on small crafted files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/tavro/memory/valloc.h"
#include "scan/dshader/shader_evaluator.h"
#include "scan/formatdb/format_db.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Expected {
    const char* name;
    const char* extension;
    const char* group;
    Bytes signature;
    Bytes footer;
    bool sizeScript;
    bool checkUps;
};

// Slot order matters: the format chooser checks slots 8, 9, 10 and 12 when it
// opens.
const Expected kFormats[] = {
    {"BMP image", ".bmp", "Pictures", {'B', 'M'}, {}, true, true},
    {"GIF image", ".gif", "Pictures", {'G', 'I', 'F', '8'}, {0x00, 0x3B}, false, false},
    {"RTF document", ".rtf", "Documents", {'{', '\\', 'r', 't', 'f', '1'}, {}, false, false},
    {"Office document (OLE)", ".doc", "Documents", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, {}, false, false},
    {"7-Zip archive", ".7z", "Archives", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, {}, false, false},
    {"RAR archive", ".rar", "Archives", {'R', 'a', 'r', '!', 0x1A, 0x07}, {}, false, false},
    {"MP3 audio (ID3)", ".mp3", "Audio", {'I', 'D', '3'}, {}, false, false},
    {"WAV audio", ".wav", "Audio", {'R', 'I', 'F', 'F'}, {}, true, true},
    {"JPEG image", ".jpg", "Pictures", {0xFF, 0xD8, 0xFF}, {0xFF, 0xD9}, false, false},
    {"PNG image", ".png", "Pictures", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
     {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}, false, false},
    {"PDF document", ".pdf", "Documents", {'%', 'P', 'D', 'F'}, {'%', '%', 'E', 'O', 'F'}, false, false},
    {"AVI video", ".avi", "Video", {'R', 'I', 'F', 'F'}, {}, true, true},
    {"ZIP archive", ".zip", "Archives", {'P', 'K', 0x03, 0x04}, {}, false, false},
    {"Windows program", ".exe", "Programs", {'M', 'Z'}, {}, false, false},
    {"ELF program", ".elf", "Programs", {0x7F, 'E', 'L', 'F'}, {}, false, false},
};
constexpr uint32_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

Bytes ToBytes(FormatBytes b) { return b.Data ? Bytes(b.Data, b.Data + b.Size) : Bytes{}; }

class DefaultDatabase : public ::testing::Test {
protected:
    // Loaded for every test: a failure here fails the test, never skips it.
    void SetUp() override {
        const char* bin = std::getenv("TROVEX_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "TROVEX_BIN_DIR is not set";
        ASSERT_TRUE(TAVRO::System::Memory::vinit());
        store_ = std::make_unique<TFormatStore>();
        std::string why;
        ASSERT_EQ(LoadFormatDatabase(bin, *store_, &why), FormatDbStatus::Loaded) << bin << ": " << why;
    }

    // The record of the format with this name, or nullptr.
    const FormatRecord* Find(const char* name) const {
        for (uint32_t i = 0; i < store_->Count; ++i) {
            if (std::strcmp(store_->Text(store_->Records[i].Name), name) == 0) return &store_->Records[i];
        }
        return nullptr;
    }

    std::unique_ptr<TFormatStore> store_;
};

TEST_F(DefaultDatabase, HoldsTheExpectedFormatsInSlotOrder) {
    ASSERT_EQ(store_->Count, kFormatCount);
    for (uint32_t i = 0; i < kFormatCount; ++i) {
        const Expected& e = kFormats[i];
        const FormatRecord& r = store_->Records[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(store_->Text(r.Name), e.name);
        EXPECT_STREQ(store_->Text(r.Extension), e.extension);
        EXPECT_STREQ(store_->Text(r.Group), e.group);
        EXPECT_EQ(ToBytes(store_->Bytes(r.Signature)), e.signature);
        EXPECT_EQ(ToBytes(store_->Bytes(r.Footer)), e.footer);
        EXPECT_EQ(r.Offset, 0);
        EXPECT_EQ(r.Index, i);
        EXPECT_EQ(r.Selected, 0);
        EXPECT_EQ(r.SizeFromFile.Length != 0, e.sizeScript);
        EXPECT_EQ(r.CheckUps.Length != 0, e.checkUps);
        // A size script decides the size; without one the maximum size does.
        if (e.sizeScript) {
            EXPECT_EQ(r.MaxSize, 0);
        } else {
            EXPECT_GE(r.MaxSize, 1 << 20);
        }
    }
}

// Every script of the database is valid in the evaluator's syntax mode and
// gives the kind its field needs.
TEST_F(DefaultDatabase, ScriptsPassTheSyntaxCheck) {
    for (uint32_t i = 0; i < store_->Count; ++i) {
        const FormatRecord& r = store_->Records[i];
        const struct {
            PoolRef ref;
            uint8_t kind;
        } scripts[] = {{r.SizeFromFile, kShaderNumber}, {r.CheckUps, kShaderBoolean}};
        for (const auto& s : scripts) {
            if (s.ref.Length == 0) continue;
            SCOPED_TRACE(std::string(store_->Text(r.Name)) + ": " + store_->Text(s.ref));
            ShaderEvaluator ev;
            ev.Mode = kShaderModeSyntax;
            ShaderValue v = MakeShaderValue();
            ev.Evaluate(store_->Text(s.ref), v);
            EXPECT_EQ(ev.ErrorCount, 0) << "first error " << ev.FirstError;
            EXPECT_EQ(v.Kind, s.kind);
        }
    }
}

// A file's first 512 bytes as a scan sector would hold them.
Bytes Sector(const Bytes& head) {
    Bytes s(512, 0);
    std::memcpy(s.data(), head.data(), head.size());
    return s;
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes Bmp(uint32_t fileSize, uint32_t headerSize, uint32_t reserved) {
    Bytes b = Sector({'B', 'M'});
    Put32(b, 2, fileSize);
    Put32(b, 6, reserved);
    Put32(b, 10, 14 + headerSize);
    Put32(b, 14, headerSize);
    return b;
}
Bytes Riff(uint32_t riffSize, const char form[4]) {
    Bytes b = Sector({'R', 'I', 'F', 'F'});
    Put32(b, 4, riffSize);
    std::memcpy(b.data() + 8, form, 4);
    return b;
}

struct Sample {
    const char* format;
    Bytes data;
    bool passes;       // the check-up's answer
    int32_t fileSize;  // what the size script gives when it passes
};

// What the scan does with a signature hit: check-up first, then the size.
TEST_F(DefaultDatabase, ScriptsSizeCraftedFiles) {
    const Sample samples[] = {
        {"BMP image", Bmp(0x1036, 40, 0), true, 0x1036},     // 32 x 32, 32 bits per pixel
        {"BMP image", Bmp(1254, 12, 0), true, 1254},          // core header
        {"BMP image", Bmp(5000, 124, 0), true, 5000},         // version 5 header
        {"BMP image", Bmp(5000, 40, 0x01020304), false, 0},   // reserved bytes set
        {"BMP image", Bmp(5000, 7, 0), false, 0},             // no header size of a bitmap
        {"BMP image", Bmp(0, 40, 0), false, 0},               // no size: would end the buffer
        {"BMP image", Bmp(0x80000000u, 40, 0), false, 0},     // negative as a signed size
        {"WAV audio", Riff(36 + 8000, "WAVE"), true, 44 + 8000},
        {"WAV audio", Riff(36 + 8000, "AVI "), false, 0},
        {"WAV audio", Riff(0, "WAVE"), false, 0},
        {"WAV audio", Riff(0x7FFFFFFC, "WAVE"), false, 0},    // the sum would wrap
        {"AVI video", Riff(123456, "AVI "), true, 123464},
        {"AVI video", Riff(123456, "WAVE"), false, 0},
        {"AVI video", Riff(123456, "AVIX"), false, 0},
    };
    for (const Sample& s : samples) {
        const FormatRecord* r = Find(s.format);
        ASSERT_NE(r, nullptr) << s.format;
        SCOPED_TRACE(std::string(s.format) + " sample of " + std::to_string(s.fileSize) + " bytes");
        ShaderEvaluator ev;
        ev.SetData(s.data.data(), s.data.size(), 0);
        ev.Mode = kShaderModeCheckUp;
        ShaderValue check = MakeShaderValue();
        ev.Evaluate(store_->Text(r->CheckUps), check);
        EXPECT_EQ(ev.ErrorCount, 0);
        ASSERT_EQ(check.Kind, kShaderBoolean);
        EXPECT_EQ(check.Value != 0, s.passes);
        if (!s.passes) continue;
        ev.Mode = kShaderModeSize;
        ShaderValue size = MakeShaderValue();
        ev.Evaluate(store_->Text(r->SizeFromFile), size);
        EXPECT_EQ(ev.ErrorCount, 0);
        EXPECT_EQ(size.Kind, kShaderNumber);
        EXPECT_EQ(size.Value, s.fileSize);
    }
}

}  // namespace
