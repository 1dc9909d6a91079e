#include "platform/archive/BitExtractor.h"

#include <exception>
#include <mutex>

#include "platform/archive/BitException.h"
#include "platform/os/text/CodePage.h"

namespace {

std::mutex g_hookMutex;
std::function<void(std::uint64_t)>* g_hook = nullptr;

void RunHook(std::uint64_t done) {
  std::function<void(std::uint64_t)> hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_hook == nullptr) return;
    hook = *g_hook;
  }
  hook(done);
}

// What the module's C callbacks reach; an exception from a callback stops the extraction and
// is thrown again once the module has returned.
struct Callbacks {
  const BitExtractor::ProgressCallback* progress;
  const BitExtractor::FileCallback* file;
  std::exception_ptr failure;

  static int OnProgress(void* context, std::uint64_t done) noexcept {
    auto* self = static_cast<Callbacks*>(context);
    if (self->failure) return 0;
    try {
      RunHook(done);
      return *self->progress && !(*self->progress)(done) ? 0 : 1;
    } catch (...) {
      self->failure = std::current_exception();
      return 0;
    }
  }

  static void OnItem(void* context, const char* name) noexcept {
    auto* self = static_cast<Callbacks*>(context);
    if (!*self->file || self->failure) return;
    try {
      (*self->file)(platform::ToUtf16(platform::Encoding::Utf8, name));
    } catch (...) {
      self->failure = std::current_exception();
    }
  }
};

}  // namespace

void BitExtractor::extract(const std::u16string& archivePath,
                           const std::u16string& outputFolder) const {
  const std::string archive = platform::archive::KitSystemPath(archivePath);
  const std::string folder = platform::archive::KitSystemPath(outputFolder);
  Callbacks callbacks{&progress_, &file_, nullptr};
  char message[512] = {};
  const int result = library_.extract()(archive.c_str(), folder.c_str(), &Callbacks::OnProgress,
                                        &Callbacks::OnItem, &callbacks, message, sizeof(message));
  if (callbacks.failure) std::rethrow_exception(callbacks.failure);
  // The module names items in UTF-8; the kit's texts are ANSI like the rest of the program.
  if (result != ARCHIVEKIT_OK) throw BitException(platform::Utf8ToAnsi(message), result);
}

namespace platform::archive {

void SetExtractProgressHook(std::function<void(std::uint64_t)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  delete g_hook;
  g_hook = hook ? new std::function<void(std::uint64_t)>(std::move(hook)) : nullptr;
}

}  // namespace platform::archive
