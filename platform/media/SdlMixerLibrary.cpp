#include "platform/media/SdlMixerLibrary.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "platform/os/process/DelayLoadLibrary.h"

// Every SDL2 and SDL2_mixer function the media commands call: result, name, parameters and
// the arguments passed on. The headers declare each one, so a stub that differs does not
// compile. SDL2's own functions come through the mixer, which links it.
#define MORVANE_MIXER_FUNCTIONS(F)                                                             \
  F(int, SDL_InitSubSystem, (Uint32 flags), (flags))                                           \
  F(void, SDL_QuitSubSystem, (Uint32 flags), (flags))                                          \
  F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))               \
  F(SDL_bool, SDL_SetHintWithPriority,                                                         \
    (const char* name, const char* value, SDL_HintPriority priority), (name, value, priority)) \
  F(const char*, SDL_GetError, (void), ())                                                     \
  F(SDL_RWops*, SDL_RWFromFile, (const char* file, const char* mode), (file, mode))            \
  F(int, Mix_OpenAudio, (int frequency, Uint16 format, int channels, int chunk),               \
    (frequency, format, channels, chunk))                                                      \
  F(int, Mix_Init, (int flags), (flags))                                                       \
  F(Mix_Music*, Mix_LoadMUSType_RW, (SDL_RWops * source, Mix_MusicType type, int free),        \
    (source, type, free))                                                                      \
  F(int, Mix_PlayMusic, (Mix_Music * music, int loops), (music, loops))                        \
  F(int, Mix_HaltMusic, (void), ())                                                            \
  F(int, Mix_PlayingMusic, (void), ())                                                         \
  F(void, Mix_FreeMusic, (Mix_Music * music), (music))

MORVANE_DELAY_LOADED_LIBRARY("libSDL2_mixer-2.0.so.0", MORVANE_MIXER_FUNCTIONS)

namespace platform::media {

bool LoadSdlMixer(std::string* error) { return DelayLoaded().Load(error); }

}  // namespace platform::media
