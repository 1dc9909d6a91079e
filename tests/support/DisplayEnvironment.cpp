// The suite runs without a display unless the Xvfb fixture names one: then every window goes
// on that X display through the GTK backend, and every program of the suite talks to the
// fixture's session bus, so that none starts one of its own through X11 that outlives the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/GtkBackend.h"

namespace {

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* file = std::getenv("MORVANE_TEST_DISPLAY_FILE");
    if (file == nullptr) return;
    std::string display;
    std::ifstream(file) >> display;
    ASSERT_FALSE(display.empty()) << "no display in " << file;
    const std::string busFile =
        (std::filesystem::path(file).parent_path() / "bus-address").string();
    std::string bus;
    std::getline(std::ifstream(busFile), bus);
    ASSERT_FALSE(bus.empty()) << "no session bus in " << busFile;
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    // The bus has no accessibility bus to give.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(platform::window::StartGtkDisplay()) << "cannot open " << display;
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace
