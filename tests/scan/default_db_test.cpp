// The default format database in the program folder: it loads through the
// readers' loader with the formats users expect, and its scripts pass the
// format editor's syntax check and fit the finder's fields (their answers on
// crafted files are default_db_crafted_headers_test's).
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
    bool sizeScript;  // the format records its size; every format has check-ups
};

// Slot order matters: the format chooser checks slots 8, 9, 10 and 12 when it
// opens.
const Expected kFormats[] = {
    {"BMP image", ".bmp", "Pictures", {'B', 'M'}, {}, true},
    {"GIF image", ".gif", "Pictures", {'G', 'I', 'F', '8'}, {0x00, 0x3B}, false},
    {"RTF document", ".rtf", "Documents", {'{', '\\', 'r', 't', 'f', '1'}, {'}'}, false},
    {"Office document (OLE)",
     ".doc",
     "Documents",
     {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},
     {},
     false},
    {"7-Zip archive", ".7z", "Archives", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, {}, true},
    {"RAR archive", ".rar", "Archives", {'R', 'a', 'r', '!', 0x1A, 0x07}, {}, false},
    {"MP3 audio (ID3)", ".mp3", "Audio", {'I', 'D', '3'}, {}, false},
    {"WAV audio", ".wav", "Audio", {'R', 'I', 'F', 'F'}, {}, true},
    {"JPEG image", ".jpg", "Pictures", {0xFF, 0xD8, 0xFF}, {0xFF, 0xD9}, false},
    {"PNG image",
     ".png",
     "Pictures",
     {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
     {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82},
     false},
    {"PDF document", ".pdf", "Documents", {'%', 'P', 'D', 'F'}, {'%', '%', 'E', 'O', 'F'}, false},
    {"AVI video", ".avi", "Video", {'R', 'I', 'F', 'F'}, {}, true},
    {"ZIP archive", ".zip", "Archives", {'P', 'K', 0x03, 0x04}, {'P', 'K', 0x05, 0x06}, false},
    {"Windows program", ".exe", "Programs", {'M', 'Z'}, {}, true},
    {"ELF program", ".elf", "Programs", {0x7F, 'E', 'L', 'F'}, {}, true},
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
        ASSERT_EQ(LoadFormatDatabase(bin, *store_, &why), FormatDbStatus::Loaded)
            << bin << ": " << why;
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
        EXPECT_NE(r.CheckUps.Length, 0u);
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

// The multithreaded finder copies each script into a field of its own and
// passes over a record whose script does not fit.
TEST_F(DefaultDatabase, ScriptsFitTheFindersField) {
    for (uint32_t i = 0; i < store_->Count; ++i) {
        const FormatRecord& r = store_->Records[i];
        SCOPED_TRACE(store_->Text(r.Name));
        EXPECT_LE(r.SizeFromFile.Length, kFormatFieldRoom);
        EXPECT_LE(r.CheckUps.Length, kFormatFieldRoom);
    }
}

}  // namespace
