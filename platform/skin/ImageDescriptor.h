#pragma once
// An image descriptor: a plain entry name, or key='value' pairs saying which entry, which part
// of it, which borders keep their size, which colour is transparent and whether it tiles.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/WinUser.h"

namespace platform::skin {

struct ImageDescriptor {
  std::string file;              // entry name in the package
  std::optional<RECT> source;    // part of the image, in image pixels
  RECT corner = {0, 0, 0, 0};    // left, top, right, bottom border widths
  std::optional<uint32_t> mask;  // colour drawn transparent (its RGB is compared)
  bool xtiled = false;
  bool ytiled = false;
};

// Pairs are read until one does not parse; a text whose first pair does not parse, or that
// names no "file", is taken whole as the entry name. Unknown keys are ignored.
ImageDescriptor ParseImageDescriptor(std::string_view text);

}  // namespace platform::skin
