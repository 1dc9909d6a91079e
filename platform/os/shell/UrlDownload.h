#pragma once
// The URL-moniker download of a page into a file, over libcurl: HTTP(S) GET, redirects
// followed, the whole transfer bounded to 10 seconds, only a 2xx answer counts. The file is
// an ANSI path (drive-mapped); it is removed again when the download fails.
#include "platform/os/system/WinTypes.h"

constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008u);

HRESULT URLDownloadToFileA(void* caller, const char* url, const char* file, DWORD reserved,
                           void* callback);
