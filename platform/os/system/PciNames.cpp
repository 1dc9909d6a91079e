#include "platform/os/system/PciNames.h"

// libpci is a C library whose header declares no C linkage itself.
extern "C" {
#include <pci/pci.h>
}

#include <setjmp.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/os/process/DelayLoadLibrary.h"

namespace platform {

namespace {

// The id database's library, loaded at the first name asked for: most runs of a program never
// describe the device, and every library linked in costs each start (libpci brings libudev).
// Through the loader's table rather than stubs: pci_lookup_name takes variable arguments.
enum PciFunction : std::size_t { kAlloc, kLookupName, kSetNameListPath, kCleanup };

using AllocFunction = pci_access* (*)();
using LookupFunction = char* (*)(pci_access*, char*, int, int, ...);
using SetNameListPathFunction = void (*)(pci_access*, char*, int);
using CleanupFunction = void (*)(pci_access*);

DelayLoadLibrary& Library() {
  static auto* library = new DelayLoadLibrary(
      "libpci.so.3", {"pci_alloc", "pci_lookup_name", "pci_set_name_list_path", "pci_cleanup"});
  return *library;
}

// libpci reports through the access object's functions, which only its full set-up (that also
// probes the bus) fills in: without them its first message, for an id the database lacks,
// called a null function. A name lookup has nothing to say that matters here.
void Quiet(char*, ...) {}

// Where the libpci call of this thread returns to when libpci reports a fatal error.
thread_local sigjmp_buf* tFatalJump = nullptr;

// libpci's fatal report, which libpci declares never returns (the GNU attribute puts that in
// this function's type, as libpci's pointer has it): its code after the report may count on
// the program having ended, so the libpci call the report came in is ended by a jump back to
// where that call was made. Nothing of ours with a destructor lies in between.
[[gnu::noreturn]] void Fatal(char*, ...) {
  if (tFatalJump == nullptr) std::abort();  // only libpci calls made through Guarded report
  siglongjmp(*tFatalJump, 1);
}

// Makes one libpci call; false when libpci reported a fatal error in it, whose access object
// must then never be used again.
template <class Call>
bool Guarded(const Call& call) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    tFatalJump = nullptr;
    return false;
  }
  tFatalJump = &jump;
  call();
  tFatalJump = nullptr;
  return true;
}

// An access object a fatal error left: what it holds is unknown, so it is neither used nor
// freed again, only kept.
void Abandon(pci_access* access) {
  static std::mutex mutex;
  static auto* abandoned = new std::vector<pci_access*>;
  std::lock_guard<std::mutex> lock(mutex);
  abandoned->push_back(access);
}

}  // namespace

PciNames::PciNames(std::string idFile) : idFile_(std::move(idFile)) {}

PciNames::~PciNames() {
  if (access_ == nullptr) return;
  const auto cleanup = reinterpret_cast<CleanupFunction>(Library().Symbol(kCleanup));
  pci_access* const access = access_;
  if (!Guarded([&] { cleanup(access); })) Abandon(access);
}

std::string PciNames::DeviceName(unsigned vendor, unsigned device) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!tried_) {
    tried_ = true;
    if (!Library().Load(nullptr)) return std::string();
    access_ = reinterpret_cast<AllocFunction>(Library().Symbol(kAlloc))();
    if (access_ == nullptr) return std::string();
    access_->error = &Fatal;
    access_->warning = access_->debug = &Quiet;
    if (!idFile_.empty()) {
      reinterpret_cast<SetNameListPathFunction>(Library().Symbol(kSetNameListPath))(
          access_, idFile_.data(), 0);
    }
  }
  if (access_ == nullptr) return std::string();
  const auto lookup = reinterpret_cast<LookupFunction>(Library().Symbol(kLookupName));
  char name[256] = {};
  const char* found = nullptr;
  if (!Guarded([&] {
        found = lookup(access_, name, sizeof(name), PCI_LOOKUP_VENDOR | PCI_LOOKUP_DEVICE, vendor,
                       device);
      })) {
    Abandon(access_);
    access_ = nullptr;
    return std::string();
  }
  return found != nullptr ? std::string(found) : std::string();
}

std::string PciDeviceName(unsigned vendor, unsigned device) {
  // One database for the process: the id list is read once. Never destroyed: a question may
  // come during static destruction.
  static auto* names = new PciNames();
  return names->DeviceName(vendor, device);
}

}  // namespace platform
