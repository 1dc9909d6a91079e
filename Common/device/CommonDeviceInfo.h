#pragma once
// The description of this machine that every usage report carries: collected once per
// process (the launcher does it during start-up, since the public-address page and the
// UUID query can take seconds), then only read, from report threads too.
#include <cstdint>

#include "Common/device/DeviceProbe.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/CsLock.h"

class CCommonDeviceInfo {
 public:
  // Collects everything from the probe, which must outlive the instance.
  explicit CCommonDeviceInfo(DeviceProbe& probe);
  virtual ~CCommonDeviceInfo() = default;
  CCommonDeviceInfo(const CCommonDeviceInfo&) = delete;
  CCommonDeviceInfo& operator=(const CCommonDeviceInfo&) = delete;

  // The process-wide instance over the Linux probe; never destroyed, as report threads may
  // still read it at exit.
  static CCommonDeviceInfo& GetInstance();

  AString GetOs() const { return mOs; }
  AString GetDeviceId() const { return mDeviceId; }
  AString GetModel() const { return mModel; }
  AString GetResolution() const { return mResolution; }
  AString GetMac() const { return mMac; }
  AString GetCpuName() const { return mCpuName; }
  AString GetGpu() const { return mGpu; }
  AString GetRam() const { return mRam; }
  // The public address; while it is empty each call looks it up again, at most 3 times.
  AString GetIp();
  AString GetGroup() const { return mGroup; }
  AString GetDeviceOwner() const { return mDeviceOwner; }
  AString GetStartVer() const { return mStartVer; }
  AString GetVersionNum() const { return mVersionNum; }
  AString GetVersionName() const { return mVersionName; }
  // The device hash of the adapter-address text.
  AString GetUuid() const { return DeviceHash(mMac.c_str()); }
  // FNV-1a 64 of the text's bytes as a signed decimal.
  static AString DeviceHash(const char* text);

  int GetPlatId() const { return mPlatId; }
  int GetAppId() const { return mAppId; }
  DWORD GetGpuVendorId() const { return mGpuVendorId; }
  std::uint64_t GetGpuMemory() const { return mGpuMemory; }
  int GetProcessorCount() const { return mProcessorCount; }
  std::uint64_t GetTotalMemory() const { return mTotalMemory; }

  void SetPlatId(int platId) { mPlatId = platId; }
  void SetAppId(int appId) { mAppId = appId; }
  void SetStartVer(const char* startVer) { mStartVer = startVer != nullptr ? startVer : ""; }

  // The machine's product UUID (the device id's fallback): the query is run up to 5 times
  // until it gives 36 characters; an empty or all-F answer becomes a new random GUID.
  AString QueryMachineUuid();

  static constexpr int kMaxIpLookups = 3;

 private:
  void _collectOs();
  void _collectScreen();
  void _collectMemory();
  void _collectAdapters();
  void _collectProcessor();
  void _collectGraphics();
  void _collectDiskSerial();
  // The stored id under HKCU "Software\RUzar\RUzar", the game's graphics value and the
  // machine UUID decide; the machine id wins whenever it is known.
  void _collectDeviceId();
  AString _lookupPublicAddress();

  DeviceProbe& mProbe;

  AString mOs;
  AString mDeviceId;
  AString mModel;
  AString mResolution;
  AString mMac;
  AString mCpuName;
  AString mGpu;
  AString mRam;
  AString mIp;
  AString mGroup;
  AString mDeviceOwner;
  AString mStartVer;
  int mPlatId = 0;
  DWORD mGpuVendorId = 0;
  int mProcessorCount = 0;
  std::uint64_t mGpuMemory = 0;
  std::uint64_t mTotalMemory = 0;
  int mAppId = 0;
  AString mVersionNum;
  AString mVersionName;

  CsLock mIpLock;  // the re-lookup, its count and the kept address
  int mIpLookups = 0;
};
