// The suite runs without a display unless the Xvfb fixture names one: then every window goes
// on that X display through the GTK backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(platform::window::StartGtkDisplay()) << "cannot open " << display;
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace
