// The sound preview: the module "rmcore.dat" is loaded from the program
// folder at start-up and its entry points bound by name; without it only
// sound rows fail.
#include <cstring>

#include "app/preview/player.h"
#include "app/preview/preview_texts.h"
#include "core/tavro/errors/report.h"
#include "platform/win32/modules.h"

namespace {

// Process-wide, as the module is: set by TPlayer::Init, cleared at shutdown.
struct SoundEntryPoints {
    // The eight entries above IsPlaying are required. IsPlaying may be missing.
    FMOD_Sound_Release_Proc SoundRelease = nullptr;
    FMOD_System_Close_Proc SystemClose = nullptr;
    FMOD_System_Release_Proc SystemRelease = nullptr;
    FMOD_System_PlaySound_Proc PlaySound = nullptr;
    FMOD_System_Update_Proc Update = nullptr;
    FMOD_System_CreateStream_Proc CreateStream = nullptr;
    FMOD_System_Init_Proc SystemInit = nullptr;
    FMOD_System_Create_Proc SystemCreate = nullptr;
    FMOD_Channel_IsPlaying_Proc IsPlaying = nullptr;  // optional
};
// BindAll replaces this as a whole and only when all eight entries bound, so it is never half
// filled.
SoundEntryPoints entry;

// This is passed to SystemInit as the channel count.
constexpr int kChannels = 32;
constexpr FMOD_MODE kStreamMode = FMOD_OPENMEMORY | FMOD_HARDWARE | FMOD_2D | FMOD_LOOP_OFF;
// Checks the combined mode flags against a fixed value, so a change in the flag constants fails to
// compile.
static_assert(kStreamMode == 0x829);

template <class Proc>
bool Bind(HMODULE module, const char* name, Proc& proc) {
    // Through void(*)(), the type that converts to any function pointer type.
    proc = reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return proc != nullptr;
}

// All eight or none: a module that lacks one is treated as absent.
bool BindAll(HMODULE module) {
    // Binds into a local copy so that a failed bind leaves the process-wide entry points
    // untouched.
    SoundEntryPoints bound;
    const bool all = Bind(module, "FMOD_Sound_Release", bound.SoundRelease) &&
                     Bind(module, "FMOD_System_Close", bound.SystemClose) &&
                     Bind(module, "FMOD_System_Release", bound.SystemRelease) &&
                     Bind(module, "FMOD_System_PlaySound", bound.PlaySound) &&
                     Bind(module, "FMOD_System_Update", bound.Update) &&
                     Bind(module, "FMOD_System_CreateStream", bound.CreateStream) &&
                     Bind(module, "FMOD_System_Init", bound.SystemInit) &&
                     Bind(module, "FMOD_System_Create", bound.SystemCreate);
    if (!all) return false;
    // A missing IsPlaying is ignored; SoundPlaying then always returns false.
    Bind(module, "FMOD_Channel_IsPlaying", bound.IsPlaying);
    entry = bound;
    return true;
}

}  // namespace

// Ready is cleared first, so every early return leaves the sound unusable. A module lacking an
// entry point is freed at once. After a failed SystemCreate or SystemInit the module stays loaded
// until Shutdown frees it, and LastResult keeps the failing code.
void TPlayer::Init(TFileExtractor* extractor) {
    Extractor = extractor;
    Ready = false;
    Library = LoadLibraryA("rmcore.dat");
    if (!Library) return;
    if (!BindAll(Library)) {
        FreeLibrary(Library);
        Library = nullptr;
        return;
    }
    LastResult = entry.SystemCreate(&System);
    if (LastResult != FMOD_OK) return;
    LastResult = entry.SystemInit(System, kChannels, 0, nullptr);
    if (LastResult == FMOD_OK) Ready = true;
}

bool TPlayer::Preview_Sound(void* data, uint64_t size) {
    // Only this path and a throw from the entry points report to the user; the other failures only
    // leave their code in LastResult.
    if (!Ready) {
        ReportError(this, PreviewText(kTextSoundNotReady));
        return false;
    }
    // The record is zeroed and cbsize set before anything else, so no field from an earlier sound
    // is carried over.
    std::memset(&SoundInfo, 0, sizeof SoundInfo);
    SoundInfo.cbsize = sizeof SoundInfo;
    // The record carries a 32-bit length; a larger block cannot be streamed.
    if (size > UINT32_MAX) {
        LastResult = FMOD_ERR_INVALID_PARAM;
        return false;
    }
    SoundInfo.length = static_cast<uint32_t>(size);
    try {
        // The block is opened from memory with the length set in SoundInfo.
        LastResult = entry.CreateStream(System, static_cast<const char*>(data), kStreamMode,
                                        &SoundInfo, &Sound);
        if (LastResult != FMOD_OK) return false;
        entry.Update(System);
        // The sound plays on whichever free channel the system picks, and Channel receives it.
        LastResult = entry.PlaySound(System, FMOD_CHANNEL_FREE, Sound, 0, &Channel);
        if (LastResult != FMOD_OK) return false;
    } catch (...) {
        ReportError(this, PreviewText(kTextSoundStreamFailed));
        return false;
    }
    return true;
}

// The channel belongs to the sound, so it is forgotten together with it.
void TPlayer::ReleaseSound() {
    if (!Sound) return;
    if (entry.SoundRelease) entry.SoundRelease(Sound);
    Sound = nullptr;
    Channel = nullptr;
}

bool TPlayer::SoundPlaying() const {
    FMOD_BOOL playing = 0;
    if (!Sound || !Channel || !entry.IsPlaying) return false;
    return entry.IsPlaying(Channel, &playing) == FMOD_OK && playing != 0;
}

// The preview is released first while the entry points are still bound. The system is closed
// before it is released, and the entry points are cleared before the module is freed, so no
// pointer into an unloaded module is left behind.
void TPlayer::Shutdown() {
    ReleasePreview();
    if (System) {
        if (entry.SystemClose) entry.SystemClose(System);
        if (entry.SystemRelease) entry.SystemRelease(System);
        System = nullptr;
    }
    Ready = false;
    if (Library) {
        entry = SoundEntryPoints{};
        FreeLibrary(Library);
        Library = nullptr;
    }
}
