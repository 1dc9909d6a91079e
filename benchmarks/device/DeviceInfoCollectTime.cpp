// How long the device description takes to collect on this machine with the Linux probe:
// the first collection (which also loads the PCI name list) and the median of ten.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Common/CommonDeviceInfo.h"

int main() {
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
                  info.GetModel().c_str(), info.GetDeviceOwner().c_str(),
                  info.GetGroup().c_str());
  }
  const double first = ms.front();
  std::vector<double> rest(ms.begin() + 1, ms.end());
  std::sort(rest.begin(), rest.end());
  std::printf("first collection %.3f ms; median of %zu further collections %.3f ms\n", first,
              rest.size(), (rest[4] + rest[5]) / 2);
  return 0;
}
