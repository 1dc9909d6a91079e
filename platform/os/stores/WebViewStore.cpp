/*
 * Builds the product and store folder paths by appending the header's folder names to the local
 * application data folder path.
 */
#include "platform/os/stores/WebViewStore.h"

#include "platform/os/shell/ShellFolder.h"

namespace platform::webview {

std::string ProductPath() {
  return ShellFolderSystemPath(CSIDL_LOCAL_APPDATA) + "/" + kProductFolder;
}

std::string StorePath() { return ProductPath() + "/" + kStoreFolder; }

}  // namespace platform::webview
