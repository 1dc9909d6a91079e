#include "platform/os/WebViewStore.h"

#include "platform/os/ShellFolder.h"

namespace platform::webview {

// The result is the local application data folder joined with kProductFolder by '/'.
std::string ProductPath() {
  return ShellFolderSystemPath(CSIDL_LOCAL_APPDATA) + "/" + kProductFolder;
}

std::string StorePath() { return ProductPath() + "/" + kStoreFolder; }

}  // namespace platform::webview
