#include "platform/media/SdlMixerLibrary.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "platform/os/DelayLoadLibrary.h"

// Every SDL2 and SDL2_mixer function the media commands call: result, name, parameters and
// the arguments passed on. The headers declare each one, so a stub that differs does not
// compile. SDL2's own functions come through the mixer, which links it.
#define MORVANE_MIXER_FUNCTIONS(F)                                                        \
  F(int, SDL_InitSubSystem, (Uint32 flags), (flags))                                      \
  F(void, SDL_QuitSubSystem, (Uint32 flags), (flags))                                     \
  F(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value))          \
  F(SDL_bool, SDL_SetHintWithPriority,                                                    \
    (const char* name, const char* value, SDL_HintPriority priority),                     \
    (name, value, priority))                                                              \
  F(const char*, SDL_GetError, (void), ())                                                \
  F(SDL_RWops*, SDL_RWFromFile, (const char* file, const char* mode), (file, mode))       \
  F(int, Mix_OpenAudio, (int frequency, Uint16 format, int channels, int chunk),          \
    (frequency, format, channels, chunk))                                                 \
  F(int, Mix_Init, (int flags), (flags))                                                  \
  F(Mix_Music*, Mix_LoadMUSType_RW, (SDL_RWops * source, Mix_MusicType type, int free),   \
    (source, type, free))                                                                 \
  F(int, Mix_PlayMusic, (Mix_Music * music, int loops), (music, loops))                   \
  F(int, Mix_HaltMusic, (void), ())                                                       \
  F(int, Mix_PlayingMusic, (void), ())                                                    \
  F(void, Mix_FreeMusic, (Mix_Music * music), (music))

namespace {

#define MORVANE_MIXER_INDEX(result, name, parameters, arguments) k_##name,
enum Function : std::size_t { MORVANE_MIXER_FUNCTIONS(MORVANE_MIXER_INDEX) };
#undef MORVANE_MIXER_INDEX

platform::DelayLoadLibrary& Mixer() {
#define MORVANE_MIXER_NAME(result, name, parameters, arguments) #name,
  // Never destroyed: the music may play through static destruction.
  static auto* library = new platform::DelayLoadLibrary(
      "libSDL2_mixer-2.0.so.0", {MORVANE_MIXER_FUNCTIONS(MORVANE_MIXER_NAME)});
#undef MORVANE_MIXER_NAME
  return *library;
}

}  // namespace

#define MORVANE_MIXER_STUB(result, name, parameters, arguments)                    \
  result SDLCALL name parameters {                                                 \
    return reinterpret_cast<decltype(&name)>(Mixer().Symbol(k_##name)) arguments; \
  }
MORVANE_MIXER_FUNCTIONS(MORVANE_MIXER_STUB)
#undef MORVANE_MIXER_STUB

namespace platform::media {

bool LoadSdlMixer(std::string* error) { return Mixer().Load(error); }

}  // namespace platform::media
