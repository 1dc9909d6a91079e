/*
 * Keeps one GtkStatusIcon per owner window and icon id in gIcons, each tied to a heap GtkTray
 * whose address the signal handlers receive as their data. Clicks post the owner's callback
 * message, and embedding changes post the registered host-gone or TaskbarCreated message. A new
 * key waits in gWaiting until the first frame; GtkTrayRemove clears it from both maps.
 */
#include "platform/window/TrayIconGtk.h"

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <utility>

#include "platform/window/GtkBackend.h"
#include "platform/window/ShellNotify.h"

namespace platform::window {

namespace {

// GtkStatusIcon is the one tray icon GTK 3 offers on X11 (the XEmbed system tray).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct GtkTray {
  TrayIconState state;
  GtkStatusIcon* icon = nullptr;
  bool embedded = false;     // as last heard
  // Lets OnEmbedded tell a first embedding, which is not announced, from a return after the host
  // went away.
  bool wasEmbedded = false;  // a tray held it once
};

using Key = std::pair<HWND, UINT>;
// The unique_ptr keeps each GtkTray at a fixed address while the map grows or shrinks, which the
// handlers' data pointer depends on.
std::map<Key, std::unique_ptr<GtkTray>> gIcons;

// Answers a pixbuf the caller must unref, or null when the bytes do not decode; the loader is
// closed on both paths before it is released.
GdkPixbuf* PixbufOf(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

void Report(const GtkTray& tray, UINT mouseMessage) {
  if (tray.state.callbackMessage != 0)
    PostMessage(tray.state.owner, tray.state.callbackMessage, tray.state.id,
                static_cast<LPARAM>(mouseMessage));
}

gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  // Only a left double click is reported; FALSE lets GTK go on handling the event.
  if (event->type == GDK_2BUTTON_PRESS && event->button == 1)
    Report(*static_cast<GtkTray*>(data), WM_LBUTTONDBLCLK);
  return FALSE;
}

gboolean OnRelease(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  if (event->button == 3) Report(*static_cast<GtkTray*>(data), WM_RBUTTONUP);
  return FALSE;
}

// A tray host that goes (the panel ended) and one that comes back (the panel restarted) are
// announced to the owner.
void OnEmbedded(GObject*, GParamSpec*, gpointer data) {
  auto* tray = static_cast<GtkTray*>(data);
  const bool embedded = gtk_status_icon_is_embedded(tray->icon) != FALSE;
  // Only a change from the value last heard is acted on.
  if (embedded == tray->embedded) return;
  tray->embedded = embedded;
  // Example: first embed posts nothing and sets wasEmbedded; the host ending posts
  // kTrayHostGoneMessage; the host coming back posts TaskbarCreated.
  const char* announced = nullptr;
  if (!embedded) announced = kTrayHostGoneMessage;
  else if (tray->wasEmbedded) announced = "TaskbarCreated";
  tray->wasEmbedded = true;
  if (announced != nullptr) PostMessage(tray->state.owner, RegisterWindowMessageA(announced), 0, 0);
}

void Apply(GtkTray& tray) {
  GdkPixbuf* pixbuf = PixbufOf(tray.state.iconPng);
  // An undecodable PNG leaves the previous picture; the tooltip is set either way.
  if (pixbuf != nullptr) {
    gtk_status_icon_set_from_pixbuf(tray.icon, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_status_icon_set_tooltip_text(tray.icon, tray.state.tipUtf8.c_str());
}

void ShowNow(const TrayIconState& state) {
  std::unique_ptr<GtkTray>& tray = gIcons[Key(state.owner, state.id)];
  if (!tray) {
    tray = std::make_unique<GtkTray>();
    tray->icon = gtk_status_icon_new();
    g_signal_connect(tray->icon, "button-press-event", G_CALLBACK(OnPress), tray.get());
    g_signal_connect(tray->icon, "button-release-event", G_CALLBACK(OnRelease), tray.get());
    g_signal_connect(tray->icon, "notify::embedded", G_CALLBACK(OnEmbedded), tray.get());
  }
  tray->state = state;
  Apply(*tray);
  gtk_status_icon_set_visible(tray->icon, TRUE);
}

// Icons added before the process's first frame, made after it: making one loads its picture
// and looks for the tray host, which the first window need not wait for.
std::map<Key, TrayIconState> gWaiting;

void ShowWaiting(Key key) {
  const auto it = gWaiting.find(key);
  if (it == gWaiting.end()) return;  // removed meanwhile
  const TrayIconState state = it->second;
  gWaiting.erase(it);
  ShowNow(state);
}

}  // namespace

void GtkTrayShow(const TrayIconState& state) {
  const Key key(state.owner, state.id);
  if (gIcons.count(key) != 0) {
    ShowNow(state);
    return;
  }
  // Only the first queueing of a key schedules a callback; later calls before the first frame just
  // replace the state it will show.
  const bool queued = gWaiting.count(key) != 0;
  gWaiting[key] = state;
  if (!queued) AfterFirstFrame([key] { ShowWaiting(key); });
}

void GtkTrayRemove(HWND owner, UINT id) {
  gWaiting.erase(Key(owner, id));
  const auto it = gIcons.find(Key(owner, id));
  if (it == gIcons.end()) return;
  GtkStatusIcon* icon = it->second->icon;
  // Disconnected before the record is erased, so no later signal arrives carrying a pointer to it.
  g_signal_handlers_disconnect_by_data(icon, it->second.get());
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
  gIcons.erase(it);
}

bool GtkTrayEmbedded(HWND owner, UINT id) {
  const auto it = gIcons.find(Key(owner, id));
  return it != gIcons.end() && gtk_status_icon_is_embedded(it->second->icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace platform::window
