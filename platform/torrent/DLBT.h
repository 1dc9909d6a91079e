#pragma once
// The BitTorrent kernel operations the launcher calls at start-up and exit. The module
// ("DLBT.dll" beside the launcher, an ELF shared object keeping that name) is loaded at run
// time and each operation looked up by its C name, so a missing or damaged module never
// stops the launcher before it can be repaired. Texts for the kernel are UTF-16.
#include <cstddef>
#include <cstdint>

extern "C" {

// The kernel's start record: five 32-bit options, then the first and last listening port.
struct DLBT_KERNEL_START_PARAM {
  std::int32_t options[5];
  std::uint16_t startPort;
  std::uint16_t endPort;
};
static_assert(sizeof(DLBT_KERNEL_START_PARAM) == 24);
static_assert(offsetof(DLBT_KERNEL_START_PARAM, options) == 0);
static_assert(offsetof(DLBT_KERNEL_START_PARAM, startPort) == 20);
static_assert(offsetof(DLBT_KERNEL_START_PARAM, endPort) == 22);

// Lets the program through the system firewall (a no-op where there is none).
int DLBT_AddAppToWindowsXPFirewall(const char16_t* programPath, const char16_t* ruleName);
// Starts the kernel; non-zero on success.
int DLBT_Startup(const DLBT_KERNEL_START_PARAM* param);
int DLBT_DHT_Start(std::uint16_t port);
void DLBT_SetMaxHalfOpenConnection(int count);
void DLBT_SetEncryptSetting(int level, int policy);
// Limits traffic with peers of the local network; -1 leaves a direction unlimited.
void DLBT_SetLocalNetworkLimit(int on, int downloadBytesPerSecond, int uploadBytesPerSecond);
void DLBT_Shutdown();
// Before DLBT_Startup: the kernel listens on 127.0.0.1 only, with DHT, local discovery,
// UPnP, NAT-PMP and uTP off, several peers per address and a one-second auto-manage pass
// (peers that all run on one machine).
void DLBT_SetLoopbackOnly(int on);

}  // extern "C"

// Types of the looked-up operations, one per name above.
using DLBT_AddAppToWindowsXPFirewall_Fn = decltype(&DLBT_AddAppToWindowsXPFirewall);
using DLBT_Startup_Fn = decltype(&DLBT_Startup);
using DLBT_DHT_Start_Fn = decltype(&DLBT_DHT_Start);
using DLBT_SetMaxHalfOpenConnection_Fn = decltype(&DLBT_SetMaxHalfOpenConnection);
using DLBT_SetEncryptSetting_Fn = decltype(&DLBT_SetEncryptSetting);
using DLBT_SetLocalNetworkLimit_Fn = decltype(&DLBT_SetLocalNetworkLimit);
using DLBT_Shutdown_Fn = decltype(&DLBT_Shutdown);
using DLBT_SetLoopbackOnly_Fn = decltype(&DLBT_SetLoopbackOnly);
