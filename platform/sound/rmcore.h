// The entry points of the run-time sound module "rmcore.dat". The module is
// never linked: the preview loads it from the program folder and binds these
// names, so this header gives their C signatures and the function-pointer
// types the binder uses. Every call returns FMOD_OK (0) on success.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int32_t FMOD_RESULT;
typedef int32_t FMOD_BOOL;
typedef uint32_t FMOD_MODE;

struct FMOD_SYSTEM;
struct FMOD_SOUND;
struct FMOD_CHANNEL;

// Result codes of this module (0 is success; the rest tell the failures apart).
enum : FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_INVALID_PARAM = 1,   // a null or malformed argument
    FMOD_ERR_INVALID_HANDLE = 2,  // a system or sound this module does not know (any more)
    FMOD_ERR_INITIALIZATION = 3,  // the system is not initialised, or initialised twice
    FMOD_ERR_OUTPUT_INIT = 4,     // the audio device could not be opened
    FMOD_ERR_FORMAT = 5,          // the data are no sound that can be decoded
    FMOD_ERR_FILE_NOTFOUND = 6,   // a named file cannot be opened
    FMOD_ERR_MEMORY = 7,          // an allocation failed
    FMOD_ERR_PLAY = 8,            // the decoder refused to start
};

// Mode flags of FMOD_System_CreateStream.
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;  // play once
constexpr FMOD_MODE FMOD_2D = 0x8;
constexpr FMOD_MODE FMOD_HARDWARE = 0x20;
constexpr FMOD_MODE FMOD_OPENMEMORY = 0x800;  // the name argument is the data, exinfo->length long

// The creation-information record: 92 bytes; only its size and the length of
// the data are read.
struct FMOD_CREATESOUNDEXINFO {
    int32_t cbsize;
    uint32_t length;
    uint8_t reserved[84];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 92);
static_assert(offsetof(FMOD_CREATESOUNDEXINFO, cbsize) == 0);
static_assert(offsetof(FMOD_CREATESOUNDEXINFO, length) == 4);

constexpr int FMOD_CHANNEL_FREE = -1;

FMOD_RESULT FMOD_System_Create(FMOD_SYSTEM** system);
FMOD_RESULT FMOD_System_Init(FMOD_SYSTEM* system, int maxChannels, uint32_t flags,
                             void* extraDriverData);
FMOD_RESULT FMOD_System_CreateStream(FMOD_SYSTEM* system, const char* nameOrData, FMOD_MODE mode,
                                     FMOD_CREATESOUNDEXINFO* exinfo, FMOD_SOUND** sound);
FMOD_RESULT FMOD_System_Update(FMOD_SYSTEM* system);
FMOD_RESULT FMOD_System_PlaySound(FMOD_SYSTEM* system, int channelId, FMOD_SOUND* sound,
                                  FMOD_BOOL paused, FMOD_CHANNEL** channel);
FMOD_RESULT FMOD_Sound_Release(FMOD_SOUND* sound);
FMOD_RESULT FMOD_System_Close(FMOD_SYSTEM* system);
FMOD_RESULT FMOD_System_Release(FMOD_SYSTEM* system);
// Whether the channel still plays its sound (diagnostics and tests).
FMOD_RESULT FMOD_Channel_IsPlaying(FMOD_CHANNEL* channel, FMOD_BOOL* isPlaying);

}  // extern "C"

typedef FMOD_RESULT (*FMOD_System_Create_Proc)(FMOD_SYSTEM**);
typedef FMOD_RESULT (*FMOD_System_Init_Proc)(FMOD_SYSTEM*, int, uint32_t, void*);
typedef FMOD_RESULT (*FMOD_System_CreateStream_Proc)(FMOD_SYSTEM*, const char*, FMOD_MODE,
                                                     FMOD_CREATESOUNDEXINFO*, FMOD_SOUND**);
typedef FMOD_RESULT (*FMOD_System_Update_Proc)(FMOD_SYSTEM*);
typedef FMOD_RESULT (*FMOD_System_PlaySound_Proc)(FMOD_SYSTEM*, int, FMOD_SOUND*, FMOD_BOOL,
                                                  FMOD_CHANNEL**);
typedef FMOD_RESULT (*FMOD_Sound_Release_Proc)(FMOD_SOUND*);
typedef FMOD_RESULT (*FMOD_System_Close_Proc)(FMOD_SYSTEM*);
typedef FMOD_RESULT (*FMOD_System_Release_Proc)(FMOD_SYSTEM*);
typedef FMOD_RESULT (*FMOD_Channel_IsPlaying_Proc)(FMOD_CHANNEL*, FMOD_BOOL*);
