/*
 * Emulates Shell_NotifyIconA. Each call is recorded under one process-wide mutex. Icons are kept
 * by owner window and id, with their latest callback message, icon PNG and UTF-8 tip. Once the GTK
 * display has started, each change also goes to the GTK tray. A modify that carries balloon text
 * is sent as a desktop notification over the session D-Bus. Tests read and clear the record with
 * HeadlessTrayCalls and ClearHeadlessTrayCalls.
 */
#include "platform/window/ShellNotify.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/os/text/CodePage.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/TrayIconGtk.h"

namespace platform::window {

namespace {

// A text field of the record: at most its size, ended by its first zero.
template <std::size_t N>
std::string Field(const char (&text)[N]) {
  // For a char[4] holding "ab", a zero, then "x", the result is "ab"; with no zero, all 4 chars
  // are taken.
  std::size_t length = 0;
  while (length < N && text[length] != '\0') ++length;
  return std::string(text, length);
}

struct Trays {
  std::mutex mutex;
  std::map<std::pair<HWND, UINT>, TrayIconState> icons;
  std::vector<TrayCall> calls;
};

Trays& TheTrays() {
  // Heap-allocated and never freed, so it stays usable during exit.
  static Trays* trays = new Trays;
  return *trays;
}

// Takes every call as given, including ones the switch below rejects.
void Record(Trays& trays, DWORD message, const NOTIFYICONDATAA& data) {
  trays.calls.push_back(TrayCall{message, data.hWnd, data.uID, data.uFlags, data.uCallbackMessage,
                                 IconPng(data.hIcon), Field(data.szTip), Field(data.szInfoTitle),
                                 Field(data.szInfo), data.uTimeout, data.dwInfoFlags});
}

// Only the fields whose flags are set change; the others keep earlier values.
void Update(TrayIconState& icon, const NOTIFYICONDATAA& data) {
  if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.iconPng = IconPng(data.hIcon);
  if (data.uFlags & NIF_TIP) icon.tipUtf8 = AnsiToUtf8(Field(data.szTip));
}

// The session bus the desktop's services listen on; never one started just for us.
std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Falls back to the bus socket in the runtime folder, and only when that path is an existing
  // socket.
  if (runtime == nullptr || *runtime == '\0') return std::string();
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info;
  if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::string();
  return "unix:path=" + socket;
}

}  // namespace

bool TrayIconShown(HWND owner, UINT id) {
  Trays& trays = TheTrays();
  {
    std::lock_guard<std::mutex> lock(trays.mutex);
    // The lock is released before the GTK query.
    if (trays.icons.count({owner, id}) == 0) return false;
  }
  // Without a display, a known icon counts as shown; with one, GTK must have embedded it.
  return !GtkDisplayStarted() || GtkTrayEmbedded(owner, id);
}

std::vector<TrayCall> HeadlessTrayCalls() {
  std::lock_guard<std::mutex> lock(TheTrays().mutex);
  // Returns a copy, so callers read it without holding the lock.
  return TheTrays().calls;
}

void ClearHeadlessTrayCalls() {
  Trays& trays = TheTrays();
  std::lock_guard<std::mutex> lock(trays.mutex);
  trays.calls.clear();
  // Icons are dropped too, so the next NIM_ADD starts from an empty state.
  trays.icons.clear();
}

bool SendDesktopNotification(const std::string& appName, const std::string& title,
                             const std::string& text, int timeoutMs) {
  const std::string address = SessionBusAddress();
  if (address.empty()) return false;
  // Authenticates as a client and registers on the message bus; on failure the notice is simply
  // not sent.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) return false;
  // Sends a new notice (replaces id 0) with no icon, actions or hints. NO_AUTO_START never
  // launches a service, and the reply is awaited for at most 2000 ms.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, "", title.c_str(), text.c_str(),
                    nullptr, nullptr, timeoutMs),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  // True only when the notification service answered.
  return reply != nullptr;
}

}  // namespace platform::window

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  using namespace platform::window;
  using platform::AnsiToUtf8;
  if (data == nullptr || data->hWnd == nullptr) return FALSE;
  Trays& trays = TheTrays();
  TrayIconState shown;
  {
    std::lock_guard<std::mutex> lock(trays.mutex);
    // Recording first makes rejected calls visible to tests as well.
    Record(trays, message, *data);
    const auto key = std::make_pair(data->hWnd, data->uID);
    const auto it = trays.icons.find(key);
    switch (message) {
      case NIM_ADD: {
        // operator[] lets a repeated NIM_ADD update the existing icon instead of failing.
        TrayIconState& icon = trays.icons[key];
        icon.owner = data->hWnd;
        icon.id = data->uID;
        Update(icon, *data);
        // Copied so the GTK calls below can run outside the lock.
        shown = icon;
        break;
      }
      case NIM_MODIFY:
        if (it == trays.icons.end()) return FALSE;
        Update(it->second, *data);
        shown = it->second;
        break;
      case NIM_DELETE:
        if (it == trays.icons.end()) return FALSE;
        trays.icons.erase(it);
        break;
      // Any other message is recorded but refused.
      default:
        return FALSE;
    }
  }
  // The GTK tray is updated after the lock is released.
  if (GtkDisplayStarted()) {
    if (message == NIM_DELETE) GtkTrayRemove(data->hWnd, data->uID);
    else GtkTrayShow(shown);
  }
  // The balloon goes with a change only: adding the icon again when the tray comes back
  // must not repeat an old notice.
  if (message == NIM_MODIFY && (data->uFlags & NIF_INFO) && data->szInfo[0] != '\0')
    SendDesktopNotification(shown.tipUtf8, AnsiToUtf8(Field(data->szInfoTitle)),
                            AnsiToUtf8(Field(data->szInfo)), static_cast<int>(data->uTimeout));
  // TRUE even when the desktop notification could not be sent.
  return TRUE;
}
