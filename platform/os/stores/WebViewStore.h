#pragma once
// Where the start page's web view keeps what pages store, below the local application data
// folder ($XDG_DATA_HOME): "Morvane/WebView", with local storage, databases and the like in its
// "data" folder and the HTTP cache in its "cache" folder; the cookies live in a file of their
// own (CookieFilePath). The web view and the uninstaller, which removes the folder with the
// game, both take the names from here.
#include <string>

namespace platform::webview {

constexpr const char* kProductFolder = "Morvane";  // in the local application data folder
constexpr const char* kStoreFolder = "WebView";    // in the product folder
constexpr const char* kDataFolder = "data";        // in the store folder
constexpr const char* kCacheFolder = "cache";      // in the store folder

// The kernel path of the local application data folder's product folder.
std::string ProductPath();
// The kernel path of the store folder.
std::string StorePath();

}  // namespace platform::webview
