#pragma once
// The media-control commands a program plays a music file with: open a file as a device,
// play it (once or looping), stop it, close it. One device plays at a time. Sound goes to
// the machine's sound output; without one it goes to a silent output, never an error.
#include <cstdint>

#include "platform/os/system/WinTypes.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;
using DWORD_PTR = std::uintptr_t;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_STATUS = 0x0814;

constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
// Plays from the start again at the end, until stopped.
constexpr DWORD MCI_DGV_PLAY_REPEAT = 0x00010000;
// MCI_STATUS answers the item named in dwItem.
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD_PTR MCI_MODE_STOP = 525;
constexpr DWORD_PTR MCI_MODE_PLAY = 526;

constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_HARDWARE = 262;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = 266;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;

struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;  // set by MCI_OPEN
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;  // the file (ANSI path)
  LPCSTR lpstrAlias;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;  // set by MCI_STATUS
  DWORD dwItem;
  DWORD dwTrack;
};

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

// 0 on success. MCI_OPEN takes an MCI_OPEN_PARMSA with MCI_OPEN_ELEMENT and reads the
// file's kind from its content, whatever its name says.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params);
// The text of an error: the sound library's own words for the last such failure of this
// thread. False for 0 or a buffer of no size.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size);
