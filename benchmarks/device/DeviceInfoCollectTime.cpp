// How long the device description takes to collect on this machine with the Linux probe:
// the first collection (which also loads the PCI name list) and the median of ten. The device
// id it keeps goes to a work folder of its own, removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Common/device/CommonDeviceInfo.h"
#include "benchmarks/TimingProgram.h"

namespace {

constexpr const char* kProgram = "device_info_timing";

}  // namespace

int main(int argc, char** argv) {
  const int exitCode = timing::ExitForArguments(
      kProgram,
      "Collects the device description eleven times and prints the first collection's\n"
      "time and the median of the other ten. Takes no options.\n",
      argc, argv);
  if (exitCode >= 0) return exitCode;
  timing::WorkFolder work(kProgram);
  if (!work.ok()) return 1;
  LinuxDeviceProbe probe;
  std::vector<double> ms;
  for (int run = 0; run < 11; ++run) {
    auto start = std::chrono::steady_clock::now();
    CCommonDeviceInfo info(probe);
    auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    if (run == 0)
      std::printf("os=%s ram=%s mac=%s cpu=%s x%d gpu=%s model=%s owner=%s group=%s\n",
                  info.GetOs().c_str(), info.GetRam().c_str(), info.GetMac().c_str(),
                  info.GetCpuName().c_str(), info.GetProcessorCount(), info.GetGpu().c_str(),
                  info.GetModel().c_str(), info.GetDeviceOwner().c_str(), info.GetGroup().c_str());
  }
  const double first = ms.front();
  std::vector<double> rest(ms.begin() + 1, ms.end());
  std::sort(rest.begin(), rest.end());
  std::printf("first collection %.3f ms; median of %zu further collections %.3f ms\n", first,
              rest.size(), (rest[4] + rest[5]) / 2);
  return 0;
}
