// The library's global objects as the program finds them at start-up.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/tavro/memory/valloc.h"
#include "core/tavro/system/globals.h"
#include "tests/support/core/tavro_fixture.h"

namespace G = TAVRO::System::Globals;
using TAVRO::System::Strings::TStr;

namespace {

// Runs first, before any test has touched the globals.
TEST(LibraryGlobals, LanguageGlobalsStartEmpty) {
    // Besides its empty name, LanguageIni carries Tag 128, the same value a one-argument TIni
    // gets.
    EXPECT_TRUE(LanguagesFolder.empty());
    EXPECT_STREQ(LanguageIni.FileName.c_str(), "");
    EXPECT_EQ(LanguageIni.Tag, 128u);
}

TEST(LibraryGlobals, ObjectsAreBuiltInTheirStartState) {
    for (TAVRO::System::Files::TFile* f :
         {static_cast<TAVRO::System::Files::TFile*>(&G::ScanLog), &G::File1, &G::File2,
          static_cast<TAVRO::System::Files::TFile*>(&G::MLoader)}) {
        // All four file objects share the same defaults: AccessMode 0xC0000000, ShareMode 1,
        // attributes 0x80, and not open.
        EXPECT_EQ(f->AccessMode, 0xC0000000u);
        EXPECT_EQ(f->ShareMode, 1u);
        EXPECT_EQ(f->FileFlagsAttributes, 0x80u);
        EXPECT_EQ(f->OpenState.Flag, 0);
        EXPECT_STREQ(f->OpenState.MsgAlreadySet.c_str(), "Файл уже открыт или создан");
        EXPECT_STREQ(f->OpenState.MsgNotSet.c_str(), "Файл не был открыт или создан");
    }
    EXPECT_STREQ(G::Thread.Created.MsgAlreadySet.c_str(), "Поток уже создан");
    EXPECT_STREQ(G::Thread.Created.MsgNotSet.c_str(), "Поток не создан");
    EXPECT_STREQ(G::Thread.Suspended.MsgAlreadySet.c_str(), "Поток уже приостановлен");
    EXPECT_STREQ(G::Thread.Suspended.MsgNotSet.c_str(), "Поток не приостановлен");
    EXPECT_STREQ(G::MLoader.Buffer.Calculated.MsgAlreadySet.c_str(), "Внутренняя ошибка");
    EXPECT_STREQ(G::MLoader.Buffer.Calculated.MsgNotSet.c_str(), "Буферы не рассчитаны");
    EXPECT_STREQ(G::MLoader.Loaded.MsgAlreadySet.c_str(), "Флаг уже установлен");
    EXPECT_STREQ(G::MLoader.Loaded.MsgNotSet.c_str(), "Флаг не установлен");
    for (TAVRO::System::Memory::THeap* h : {&G::Heap1, &G::Heap2}) {
        // Both heaps start with HeapState set and MemoryState clear.
        EXPECT_EQ(h->HeapState.Flag, 1);
        EXPECT_EQ(h->MemoryState.Flag, 0);
        EXPECT_STREQ(h->HeapState.MsgNotSet.c_str(), "Куча не создана");
        EXPECT_STREQ(h->MemoryState.MsgAlreadySet.c_str(), "Память уже выделена");
    }
    EXPECT_STREQ(G::OffsetFile.FileName.c_str(), "");
    EXPECT_EQ(G::FormatFile.Number, 128u);
    EXPECT_STREQ(G::Ini.FileName.c_str(), "");
    // The expected name is the program's folder plus "/Config.ini".
    const std::string config =
        std::string(TStr::ExtractDir(TStr::ExePath()).c_str()) + "/Config.ini";
    EXPECT_STREQ(G::Config.Ini.FileName.c_str(), config.c_str());
    EXPECT_STREQ(G::DShaderProcessor.Config.Ini.FileName.c_str(), config.c_str());
    // Building the configuration objects must not create the file on disk.
    EXPECT_FALSE(std::filesystem::exists(config));
}

class ConfigPathTest : public tavrotest::LibraryTest {};

TEST_F(ConfigPathTest, ConfigIniBesideTheProgramWithADoubledSeparator) {
    TAVRO::System::Runtime::TConfig config;
    // The expected name has two slashes between folder and file name, while the check on disk uses
    // one. Constructing a TConfig creates no file.
    EXPECT_STREQ(config.Ini.FileName.c_str(), (folder + "//Config.ini").c_str());
    EXPECT_FALSE(std::filesystem::exists(folder + "/Config.ini"));
}

}  // namespace
