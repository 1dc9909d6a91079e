/*
 * Logs both texts, reading null as empty, and answers 0 without showing anything.
 */
#include "PlaygateDui/HeadlessMessageBox.h"

#include "Tabrix/core/Log.h"

int ShowMessageBox(HWND, const char* content, const char* detail, int, int, int) {
  Log(0, "MessageBox: [%s] [%s]", content != nullptr ? content : "",
      detail != nullptr ? detail : "");
  return 0;
}
