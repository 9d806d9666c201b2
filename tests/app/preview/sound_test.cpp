// The sound preview and the run-time sound module: the module is taken from
// the program folder only, plays a WAV made here on SDL's dummy audio driver,
// and every failure (no module, data it cannot open, stale handles) ends in
// a result code or the preview's message, never in a crash.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/preview/player.h"
#include "app/preview/preview_texts.h"
#include "platform/win32/modules.h"
#include "tests/support/app/preview_fixture.h"
#include "tests/support/scratch.h"

using namespace previewtest;

namespace {

// A mono 8-bit WAV of `seconds` of a quiet square wave at 8000 Hz.
std::string MakeWav(int seconds) {
    const uint32_t rate = 8000;
    const uint32_t samples = rate * static_cast<uint32_t>(seconds);
    std::string w;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&](uint16_t v) {
        w += static_cast<char>(v & 0xFF);
        w += static_cast<char>(v >> 8);
    };
    w += "RIFF";
    put32(36 + samples);
    w += "WAVEfmt ";
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(rate);
    put32(rate);
    put16(1);
    put16(8);
    w += "data";
    put32(samples);
    for (uint32_t i = 0; i < samples; ++i) w += static_cast<char>((i / 20) % 2 ? 0x88 : 0x78);
    return w;
}

// A block on the C heap, as the dispatcher holds it while a sound plays.
void* HeapCopy(const std::string& bytes) {
    void* block = std::malloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

class SoundPreview : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::Env("SDL_AUDIODRIVER"), "dummy")
            << "the test needs SDL's dummy audio driver";
    }
    void TearDown() override {
        player.Shutdown();
        LeaveProgramFolder();
    }
    // Plays the bytes as the dispatcher does: the player owns the block.
    bool Play(const std::string& bytes) {
        player.ReleasePreview();
        player.Data = HeapCopy(bytes);
        return player.Preview_Sound(player.Data, bytes.size());
    }

    TPlayer player;
    TFileExtractor extractor;
    Reports reports;
};

TEST_F(SoundPreview, ModuleFromTheProgramFolderPlaysAWav) {
    UseProgramFolder(testsupport::FreshFolder("sound"), {}, true);
    player.Init(&extractor);
    ASSERT_TRUE(player.Ready) << "LastResult " << player.LastResult;
    EXPECT_EQ(player.Extractor, &extractor);

    ASSERT_TRUE(Play(MakeWav(30)));
    EXPECT_EQ(player.LastResult, 0);
    EXPECT_NE(player.Sound, nullptr);
    EXPECT_TRUE(player.SoundPlaying());

    // A second sound replaces the first; "Reset sound subsystem" stops it and
    // the next sound plays without a new start of the module.
    ASSERT_TRUE(Play(MakeWav(30)));
    EXPECT_TRUE(player.SoundPlaying());
    player.ReleasePreview();
    EXPECT_EQ(player.Sound, nullptr);
    EXPECT_EQ(player.Data, nullptr);
    EXPECT_FALSE(player.SoundPlaying());
    EXPECT_TRUE(player.Ready);
    ASSERT_TRUE(Play(MakeWav(30)));
    EXPECT_TRUE(player.SoundPlaying());
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

TEST_F(SoundPreview, DataTheModuleCannotOpenFailsWithoutAMessage) {
    UseProgramFolder(testsupport::FreshFolder("sound_bad"), {}, true);
    player.Init(&extractor);
    ASSERT_TRUE(player.Ready);
    for (const std::string& bytes :
         {std::string("RIFF\x10\0\0\0WAVEjunk", 16), std::string(300, '\x7F')}) {
        EXPECT_FALSE(Play(bytes));
        EXPECT_NE(player.LastResult, 0);
        EXPECT_EQ(player.Sound, nullptr);
    }
    EXPECT_TRUE(reports.lines.empty()) << testing::PrintToString(reports.lines);
}

TEST_F(SoundPreview, WithoutTheModuleSoundRowsReportNotReady) {
    UseProgramFolder(testsupport::FreshFolder("sound_none"));
    player.Init(&extractor);
    EXPECT_FALSE(player.Ready);
    EXPECT_EQ(player.Library, nullptr);
    EXPECT_FALSE(Play(MakeWav(1)));
    EXPECT_TRUE(reports.Has(PreviewText(85).str())) << testing::PrintToString(reports.lines);
}

TEST_F(SoundPreview, NoAudioDeviceLeavesThePlayerNotReady) {
    UseProgramFolder(testsupport::FreshFolder("sound_nodevice"), {}, true);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    player.Init(&extractor);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(player.Ready);
    EXPECT_NE(player.LastResult, 0);
    EXPECT_FALSE(Play(MakeWav(1)));
    EXPECT_TRUE(reports.Has(PreviewText(85).str())) << testing::PrintToString(reports.lines);
}

// Starting the sound system on ALSA where there is no sound card: ALSA's own
// error lines must not reach the console the program was started from.
TEST_F(SoundPreview, AnAlsaStartPrintsNothingToTheConsole) {
    UseProgramFolder(testsupport::FreshFolder("sound_alsa"), {}, true);
    const std::string captured = testsupport::FreshFolder("sound_alsa_err") + "/stderr.txt";
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = open(captured.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    player.Init(&extractor);
    player.Shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(captured);
    const std::string printed((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
}

TEST_F(SoundPreview, ModuleOutsideTheProgramFolderIsRefused) {
    UseProgramFolder(testsupport::FreshFolder("sound_outside"));
    const std::string elsewhere = testsupport::Env("TROVEX_BIN_DIR") + "/rmcore.dat";
    ASSERT_EQ(access(elsewhere.c_str(), R_OK), 0) << elsewhere;
    EXPECT_EQ(LoadLibraryA(elsewhere.c_str()), nullptr);
    EXPECT_EQ(LoadLibraryA("../rmcore.dat"), nullptr);
    // A link in the program folder that leads out of it is refused as well.
    const fs::path folder = testsupport::FreshFolder("sound_link");
    UseProgramFolder(folder);
    fs::create_symlink(elsewhere, folder / "rmcore.dat");
    player.Init(&extractor);
    EXPECT_FALSE(player.Ready);
}

// The module's own contract, called directly: stale and foreign handles and
// bad arguments give result codes.
class SoundModule : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::Env("SDL_AUDIODRIVER"), "dummy");
        module = dlopen((testsupport::Env("TROVEX_BIN_DIR") + "/rmcore.dat").c_str(),
                        RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
    }
    void TearDown() override {
        if (module) dlclose(module);
    }
    template <class Proc>
    Proc Get(const char* name) {
        return reinterpret_cast<Proc>(dlsym(module, name));
    }
    void* module = nullptr;
};

TEST_F(SoundModule, HandlesAndArgumentsAreChecked) {
    auto create = Get<FMOD_System_Create_Proc>("FMOD_System_Create");
    auto init = Get<FMOD_System_Init_Proc>("FMOD_System_Init");
    auto stream = Get<FMOD_System_CreateStream_Proc>("FMOD_System_CreateStream");
    auto play = Get<FMOD_System_PlaySound_Proc>("FMOD_System_PlaySound");
    auto release = Get<FMOD_Sound_Release_Proc>("FMOD_Sound_Release");
    auto close = Get<FMOD_System_Close_Proc>("FMOD_System_Close");
    auto releaseSystem = Get<FMOD_System_Release_Proc>("FMOD_System_Release");
    ASSERT_TRUE(create && init && stream && play && release && close && releaseSystem);

    FMOD_SYSTEM* system = nullptr;
    ASSERT_EQ(create(&system), FMOD_OK);
    FMOD_SOUND* sound = nullptr;
    const std::string wav = MakeWav(1);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<uint32_t>(wav.size());
    // Not initialised yet.
    EXPECT_EQ(stream(system, wav.data(), 0x829, &info, &sound), FMOD_ERR_INITIALIZATION);
    ASSERT_EQ(init(system, 32, 0, nullptr), FMOD_OK);
    EXPECT_EQ(init(system, 32, 0, nullptr), FMOD_ERR_INITIALIZATION);

    FMOD_CREATESOUNDEXINFO empty = info;
    empty.length = 0;
    EXPECT_EQ(stream(system, wav.data(), 0x829, &empty, &sound), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(stream(system, wav.data(), 0x829, nullptr, &sound), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(stream(system, "/nonexistent/sound.wav", 0, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(sound, nullptr);

    ASSERT_EQ(stream(system, wav.data(), 0x829, &info, &sound), FMOD_OK);
    FMOD_CHANNEL* channel = nullptr;
    EXPECT_EQ(play(system, 5, sound, 0, &channel), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(play(system, FMOD_CHANNEL_FREE, sound, 0, &channel), FMOD_OK);
    EXPECT_NE(channel, nullptr);
    EXPECT_EQ(release(sound), FMOD_OK);
    EXPECT_EQ(release(sound), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(play(system, FMOD_CHANNEL_FREE, sound, 0, &channel), FMOD_ERR_INVALID_HANDLE);

    EXPECT_EQ(close(system), FMOD_OK);
    EXPECT_EQ(releaseSystem(system), FMOD_OK);
    EXPECT_EQ(releaseSystem(system), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(init(reinterpret_cast<FMOD_SYSTEM*>(&info), 32, 0, nullptr), FMOD_ERR_INVALID_HANDLE);
}

}  // namespace
