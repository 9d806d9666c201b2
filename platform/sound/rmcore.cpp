// The sound module behind the preview's eight entry points, over SDL2_mixer.
// A stream is decoded as it plays (SDL_mixer's music stream), so a large
// compressed file is never expanded in memory; the one music stream of
// SDL_mixer is the module's one channel, which fits the preview's rule of at
// most one sound at a time. The caller keeps the data block alive until it
// releases the sound.
#include "platform/sound/rmcore.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <mutex>
#include <new>
#include <set>

#define RMCORE_EXPORT __attribute__((visibility("default")))

struct FMOD_CHANNEL {
    FMOD_SYSTEM* system = nullptr;
    FMOD_SOUND* sound = nullptr;  // what the channel was last told to play
};

struct FMOD_SYSTEM {
    bool initialised = false;
    FMOD_CHANNEL channel;
};

struct FMOD_SOUND {
    FMOD_SYSTEM* system = nullptr;
    SDL_RWops* source = nullptr;  // over the caller's block; closed with the sound
    Mix_Music* music = nullptr;
};

namespace {

// Handles given out and not yet released: a stale or foreign pointer is
// refused with an error instead of being followed.
std::mutex registryLock;
std::set<const FMOD_SYSTEM*> systems;
std::set<const FMOD_SOUND*> sounds;

bool KnownSystem(const FMOD_SYSTEM* system) {
    std::lock_guard lock(registryLock);
    return system && systems.count(system);
}

bool KnownSound(const FMOD_SOUND* sound) {
    std::lock_guard lock(registryLock);
    return sound && sounds.count(sound);
}

constexpr int kFrequency = 44100;
constexpr int kChunkSamples = 2048;
constexpr int kDecoders = MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_MOD | MIX_INIT_MID;

// ALSA prints its own errors to the console (a machine without a sound card
// gives a dozen lines at every start); the module reports through its result
// codes instead. SDL loads the same library, so a handler set here is the one
// its calls meet. The handler lives in this module: it is taken back before
// audio ends, while the module is still loaded.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);
void* alsa = nullptr;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SetAlsaHandler(AlsaErrorHandler handler) {
    if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(handler);
}

void QuitAudio() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SetAlsaHandler(nullptr);
    // SDL keeps state of its own (hints, the error slot) until SDL_Quit; the
    // module is SDL's only user in the process, so it ends SDL with its last
    // subsystem and a later start begins clean.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void StopIfPlaying(FMOD_SOUND* sound) {
    FMOD_CHANNEL& channel = sound->system->channel;
    if (channel.sound != sound) return;
    Mix_HaltMusic();
    channel.sound = nullptr;
}

void Destroy(FMOD_SOUND* sound) {
    {
        std::lock_guard lock(registryLock);
        sounds.erase(sound);
    }
    StopIfPlaying(sound);
    if (sound->music) Mix_FreeMusic(sound->music);
    if (sound->source) SDL_RWclose(sound->source);
    delete sound;
}

void ReleaseSoundsOf(FMOD_SYSTEM* system) {
    std::set<const FMOD_SOUND*> owned;
    {
        std::lock_guard lock(registryLock);
        for (const FMOD_SOUND* s : sounds)
            if (s->system == system) owned.insert(s);
    }
    for (const FMOD_SOUND* s : owned) Destroy(const_cast<FMOD_SOUND*>(s));
}

}  // namespace

extern "C" {

RMCORE_EXPORT FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system) {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    auto* created = new (std::nothrow) FMOD_SYSTEM;
    if (!created) return FMOD_ERR_MEMORY;
    created->channel.system = created;
    std::lock_guard lock(registryLock);
    systems.insert(created);
    *system = created;
    return FMOD_OK;
}

RMCORE_EXPORT FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, int maxChannels, uint32_t, void*) {
    if (!KnownSystem(system)) return FMOD_ERR_INVALID_HANDLE;
    if (maxChannels < 1) return FMOD_ERR_INVALID_PARAM;
    if (system->initialised) return FMOD_ERR_INITIALIZATION;
    // The host program keeps its own Ctrl+C and termination handling: SDL's
    // event subsystem, which audio brings up, would take those signals over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SetAlsaHandler(&IgnoreAlsaError);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        QuitAudio();
        return FMOD_ERR_OUTPUT_INIT;
    }
    // A decoder that is missing only makes its format fail later.
    Mix_Init(kDecoders);
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, kChunkSamples) != 0) {
        Mix_Quit();
        QuitAudio();
        return FMOD_ERR_OUTPUT_INIT;
    }
    system->initialised = true;
    return FMOD_OK;
}

RMCORE_EXPORT FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* nameOrData,
                                                   FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                                   FMOD_SOUND** sound) {
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!KnownSystem(system)) return FMOD_ERR_INVALID_HANDLE;
    if (!system->initialised) return FMOD_ERR_INITIALIZATION;
    if (!nameOrData) return FMOD_ERR_INVALID_PARAM;
    SDL_RWops* source = nullptr;
    if (mode & FMOD_OPENMEMORY) {
        if (!exinfo || exinfo->cbsize < 8 || exinfo->length == 0 || exinfo->length > INT32_MAX)
            return FMOD_ERR_INVALID_PARAM;
        source = SDL_RWFromConstMem(nameOrData, static_cast<int>(exinfo->length));
        if (!source) return FMOD_ERR_MEMORY;
    } else {
        source = SDL_RWFromFile(nameOrData, "rb");
        if (!source) return FMOD_ERR_FILE_NOTFOUND;
    }
    Mix_Music* music = Mix_LoadMUS_RW(source, 0);
    if (!music) {
        SDL_RWclose(source);
        return FMOD_ERR_FORMAT;
    }
    auto* created = new (std::nothrow) FMOD_SOUND;
    if (!created) {
        Mix_FreeMusic(music);
        SDL_RWclose(source);
        return FMOD_ERR_MEMORY;
    }
    created->system = system;
    created->source = source;
    created->music = music;
    std::lock_guard lock(registryLock);
    sounds.insert(created);
    *sound = created;
    return FMOD_OK;
}

RMCORE_EXPORT FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system) {
    // SDL_mixer feeds the device from its own thread; nothing to pump here.
    return KnownSystem(system) ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

RMCORE_EXPORT FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, int channelId,
                                                FMOD_SOUND* sound, FMOD_BOOL paused,
                                                FMOD_CHANNEL** channel) {
    if (channel) *channel = nullptr;
    if (!KnownSystem(system) || !KnownSound(sound) || sound->system != system)
        return FMOD_ERR_INVALID_HANDLE;
    if (!system->initialised) return FMOD_ERR_INITIALIZATION;
    if (channelId != FMOD_CHANNEL_FREE && channelId != 0) return FMOD_ERR_INVALID_PARAM;
    // Once: the stream is never looped.
    if (Mix_PlayMusic(sound->music, 0) != 0) return FMOD_ERR_PLAY;
    if (paused) Mix_PauseMusic();
    system->channel.sound = sound;
    if (channel) *channel = &system->channel;
    return FMOD_OK;
}

RMCORE_EXPORT FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound) {
    if (!KnownSound(sound)) return FMOD_ERR_INVALID_HANDLE;
    Destroy(sound);
    return FMOD_OK;
}

RMCORE_EXPORT FMOD_RESULT FMOD_System_Close(FMOD_SYSTEM* system) {
    if (!KnownSystem(system)) return FMOD_ERR_INVALID_HANDLE;
    if (!system->initialised) return FMOD_OK;
    ReleaseSoundsOf(system);
    Mix_HaltMusic();
    Mix_CloseAudio();
    Mix_Quit();
    QuitAudio();
    system->initialised = false;
    return FMOD_OK;
}

RMCORE_EXPORT FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system) {
    if (!KnownSystem(system)) return FMOD_ERR_INVALID_HANDLE;
    FMOD_System_Close(system);
    {
        std::lock_guard lock(registryLock);
        systems.erase(system);
    }
    delete system;
    return FMOD_OK;
}

RMCORE_EXPORT FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isPlaying) {
    if (!channel || !isPlaying) return FMOD_ERR_INVALID_PARAM;
    *isPlaying = 0;
    if (!KnownSystem(channel->system) || !channel->system->initialised)
        return FMOD_ERR_INVALID_HANDLE;
    *isPlaying = channel->sound && Mix_PlayingMusic() ? 1 : 0;
    return FMOD_OK;
}

}  // extern "C"
