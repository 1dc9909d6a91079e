/*
 * Starts a dbus-daemon with a permissive config in a temporary folder, reads the address it
 * prints, points DBUS_SESSION_BUS_ADDRESS at it and serves Notify on that bus. Service owns its
 * own connection, main context and loop. Start connects and claims the notification name on the
 * caller's thread, and then a thread runs the loop. There each Notify call is appended to a list
 * under a mutex and wakes WaitForNotices. ready() is true only when the daemon gave an address,
 * the object was registered and the name was won.
 */
#include "tests/support/NotificationService.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace testing_support {

namespace {

// Introspection data for the one method served; the eight input types match the format string
// OnCall unpacks them with.
constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

// The service's own connection and main loop on a thread of its own.
struct NotificationService::Service {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Notice> notices;
  // A context of its own keeps the service's calls off the test thread's default context; the loop
  // runs on it.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GDBusConnection* bus = nullptr;
  std::thread thread;
  bool owned = false;

  // The loop is quit and its thread joined before the connection is closed, so no call is handled
  // on a closed connection; quitting is harmless when no thread was started.
  ~Service() {
    g_main_loop_quit(loop);
    if (thread.joinable()) thread.join();
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  static void OnCall(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Service*>(data);
    const char *app = nullptr, *icon = nullptr, *title = nullptr, *text = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    // &s borrows strings from parameters, which outlives this call; the action list and the hints
    // are not kept.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &title, &text,
                  nullptr, nullptr, &timeout);
    {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->notices.push_back(Notice{app, title, text, timeout});
    }
    self->arrived.notify_all();
    // Every notice is answered with id 1, whatever it replaces.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  bool Start(const std::string& address) {
    // The connection binds its callbacks to the thread-default context when it is created, so this
    // context is pushed while connecting and registering.
    g_main_context_push_thread_default(context);
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = bus != nullptr;
    if (ok) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
      // Static, so the table outlives the registration that points to it.
      static const GDBusInterfaceVTable vtable = {&OnCall, nullptr, nullptr, {}};
      ok = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                             node->interfaces[0], &vtable, this, nullptr,
                                             nullptr) != 0;
      g_dbus_node_info_unref(node);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      guint32 answer = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
      }
      ok = ok && answer == 1;  // the primary owner
    }
    g_main_context_pop_thread_default(context);
    // Without success no thread starts, and the destructor's joinable check skips the join.
    if (ok)
      thread = std::thread([this] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
      });
    return ok;
  }
};

NotificationService::NotificationService() {
  // A bus of its own: nothing is activated, everyone may talk and own names.
  const std::string config = dir_.file("bus.conf");
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << dir_.path()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
  if (!daemon_.Start("/usr/bin/dbus-daemon",
                     {"--config-file=" + config, "--nofork", "--print-address"}))
    return;
  const std::string address = daemon_.ReadLine();
  // An empty line means the daemon gave no address; ready_ then stays false and no variable is
  // set.
  if (address.empty()) return;
  address_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address.c_str());
  service_ = std::make_unique<Service>();
  ready_ = service_->Start(address);
}

// Members are destroyed in reverse order of declaration: service_ stops its loop and connection
// first, then address_ restores the variable, then daemon_ and dir_ go.
NotificationService::~NotificationService() = default;

// Returns a copy of every notice so far, which holds fewer than count when the time runs out; a
// count of 0 returns at once.
std::vector<Notice> NotificationService::WaitForNotices(std::size_t count, int timeoutMs) {
  if (!service_) return {};
  std::unique_lock<std::mutex> lock(service_->mutex);
  service_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return service_->notices.size() >= count; });
  return service_->notices;
}

}  // namespace testing_support
