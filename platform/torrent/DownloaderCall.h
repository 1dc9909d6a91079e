#pragma once
// How the module's C operations reach a live downloader: by handle through the kernel, with
// no exception leaving the call.
#include <exception>
#include <memory>

#include "platform/torrent/TorrentKernel.h"

namespace platform::dlbt {

constexpr int kOk = 0;
constexpr int kFailed = -1;

// Runs an operation on a live downloader: kFailed for an unknown handle or an exception.
template <typename Operation>
int WithDownloader(void* handle, Operation operation) {
  try {
    std::shared_ptr<TorrentDownloader> downloader = TorrentKernel::Instance().Find(handle);
    if (!downloader) return kFailed;
    return operation(*downloader);
  } catch (const std::exception&) {
    return kFailed;
  }
}

}  // namespace platform::dlbt
