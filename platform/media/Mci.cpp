#include "platform/media/Mci.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/media/SdlMixerLibrary.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/text/CodePage.h"

namespace {

// The mixer and the open devices; they live until the process ends.
struct Mixer {
  std::mutex mutex;
  bool audioOpen = false;
  std::map<MCIDEVICEID, Mix_Music*> devices;
  MCIDEVICEID playing = 0;  // the device last started; the mixer plays one music at a time
  MCIDEVICEID next = 1;
};

Mixer& TheMixer() {
  static Mixer* mixer = new Mixer;
  return *mixer;
}

// The sound library's words for the last failure of each kind, per thread.
thread_local std::map<MCIERROR, std::string> tErrorTexts;

MCIERROR Fail(MCIERROR error, const char* text) {
  tErrorTexts[error] = platform::Utf8ToAnsi(text != nullptr ? text : "");
  return error;
}

bool TryOpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

// The machine's sound output, else the silent one: music without a sound card is no error.
bool OpenAudio(Mixer& mixer) {
  if (mixer.audioOpen) return true;
  // The programs handle their own termination signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  mixer.audioOpen = TryOpenAudio();
  if (!mixer.audioOpen) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    mixer.audioOpen = TryOpenAudio();
  }
  if (mixer.audioOpen) Mix_Init(MIX_INIT_MP3);
  return mixer.audioOpen;
}

MCIERROR Open(Mixer& mixer, DWORD flags, MCI_OPEN_PARMSA* params) {
  if (params == nullptr || !(flags & MCI_OPEN_ELEMENT) || params->lpstrElementName == nullptr)
    return Fail(MCIERR_MISSING_PARAMETER, "no file to open");
  std::string path;
  if (!platform::fs::ToSystemPath(params->lpstrElementName, &path))
    return Fail(MCIERR_FILE_NOT_FOUND, "the file's drive is unknown");
  std::string missing;
  if (!platform::media::LoadSdlMixer(&missing)) return Fail(MCIERR_HARDWARE, missing.c_str());
  if (!OpenAudio(mixer)) return Fail(MCIERR_HARDWARE, SDL_GetError());
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (file == nullptr) return Fail(MCIERR_FILE_NOT_FOUND, SDL_GetError());
  // By content: a file's name need not say what it holds.
  Mix_Music* music = Mix_LoadMUSType_RW(file, MUS_NONE, 1);
  if (music == nullptr) return Fail(MCIERR_CANNOT_LOAD_DRIVER, Mix_GetError());
  const MCIDEVICEID id = mixer.next++;
  mixer.devices[id] = music;
  params->wDeviceID = id;
  return 0;
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  Mixer& mixer = TheMixer();
  std::lock_guard<std::mutex> lock(mixer.mutex);
  if (message == MCI_OPEN)
    return Open(mixer, static_cast<DWORD>(flags), reinterpret_cast<MCI_OPEN_PARMSA*>(params));
  const auto it = mixer.devices.find(device);
  if (it == mixer.devices.end()) return Fail(MCIERR_INVALID_DEVICE_ID, "no such device");
  Mix_Music* music = it->second;
  switch (message) {
    case MCI_PLAY:
      if (Mix_PlayMusic(music, (flags & MCI_DGV_PLAY_REPEAT) ? -1 : 1) != 0)
        return Fail(MCIERR_HARDWARE, Mix_GetError());
      mixer.playing = device;
      return 0;
    case MCI_STOP:
      // The mixer's one music belongs to the device last started; another is stopped already.
      if (mixer.playing == device) Mix_HaltMusic();
      return 0;
    case MCI_STATUS: {
      auto* status = reinterpret_cast<MCI_STATUS_PARMS*>(params);
      if (status == nullptr || !(flags & MCI_STATUS_ITEM) || status->dwItem != MCI_STATUS_MODE)
        return Fail(MCIERR_MISSING_PARAMETER, "only the mode can be asked");
      status->dwReturn =
          mixer.playing == device && Mix_PlayingMusic() != 0 ? MCI_MODE_PLAY : MCI_MODE_STOP;
      return 0;
    }
    case MCI_CLOSE:
      // Freeing a playing music halts it first.
      Mix_FreeMusic(music);
      mixer.devices.erase(it);
      if (mixer.playing == device) mixer.playing = 0;
      return 0;
    default:
      return Fail(MCIERR_UNRECOGNIZED_COMMAND, "command not supported");
  }
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size) {
  if (error == 0 || text == nullptr || size == 0) return FALSE;
  const auto it = tErrorTexts.find(error);
  std::string message = it != tErrorTexts.end() ? it->second : "media-control error";
  if (message.size() >= size) message.resize(size - 1);
  std::memcpy(text, message.c_str(), message.size() + 1);
  return TRUE;
}
