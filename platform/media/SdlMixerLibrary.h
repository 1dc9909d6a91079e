#pragma once
// SDL2_mixer (with SDL2), opened when the first music is opened instead of when the program
// starts: the launcher plays music only once its main window shows, and binding the mixer with
// its decoders and sound servers would otherwise hold up the first window. The calls go
// through stubs of the same names (SdlMixerLibrary.cpp).
#include <string>

namespace platform::media {

// True once SDL2_mixer is loaded with every function the commands call; otherwise false with
// the reason, for the whole run.
bool LoadSdlMixer(std::string* error);

}  // namespace platform::media
