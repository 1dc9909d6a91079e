/*
 * Fetches the updater's small server files, the published version and the torrent's resource name,
 * and list bodies. Each is tried at the primary root and then at the backup root. Every failed try
 * is reported through UpdateFailures with that root's failure code, and only the backup's report
 * carries the user text. A version text that LocalVersion refuses counts as a failure, because
 * versions become parts of file names. mLastUrl keeps the URL of the latest try, and the one
 * HttpClient is reused, with its body-size cap set for each request and set back to 0 afterwards.
 */
#include "PlaygateDui/Code/UpdateServer.h"

#include "Common/files/FileHelpers.h"
#include "PlaygateDui/Code/UpdateGameSettings.h"
#include "PlaygateDui/Code/UpdateLists.h"
#include "Tabrix/core/DataBuffer.h"
#include "platform/os/threads/Clock.h"

using update_lists::Join;
using update_lists::LocalVersion;
using update_lists::UrlPath;

namespace {

constexpr const char* kSource = "PlaygateDui/Code/UpdateServer";
constexpr int kRequestTimeout = 600;
constexpr int kTorrentTimeout = 3600;
constexpr int kMaxTries = 5;
// Text bodies are capped at 4 KiB and list bodies at 64 MiB.
constexpr int64_t kMaxTextBytes = 4 * 1024;
constexpr int64_t kMaxListBytes = 64 * 1024 * 1024;
constexpr const char* kInvalidVersion = "invalid version text";

bool IsVersionText(const std::string& text) {
  std::string local;
  return LocalVersion(text, &local);
}

}  // namespace

UpdateServer::UpdateServer(const UpdateGameSettings& settings, UpdateFailures& failures)
    : mSettings(settings), mFailures(failures) {
  mClient.SetMaxTries(kMaxTries);
}

bool UpdateServer::fetchOnce(const std::string& url, Body kind, std::string* body) {
  mClient.SetMaxBodySize(kind == Body::kList ? kMaxListBytes : kMaxTextBytes);
  int rc;
  if (kind == Body::kList) {
    // Lists are read as raw bytes from the response buffer, with an explicit length; a null buffer
    // gives an empty body.
    rc = mClient.GetToBuffer(url.c_str(), kRequestTimeout);
    DataBuffer* buffer = mClient.GetResponseBuffer();
    if (rc == 0) {
      body->assign(buffer != nullptr ? buffer->data() : "",
                   buffer != nullptr ? static_cast<size_t>(buffer->dataSize()) : 0);
    }
  } else {
    // The current second goes into the query, so each text request's URL differs from those of
    // earlier seconds.
    HttpClient::Parameters query{{"_tm", std::to_string(platform::TimeNow())}};
    rc = mClient.Get(url.c_str(), query, kRequestTimeout);
    if (rc == 0) *body = mClient.GetResponseText();
  }
  mClient.SetMaxBodySize(0);
  return rc == 0;
}

bool UpdateServer::Fetch(const std::string& relative, Body kind, const Failures& failures,
                         std::string* body) {
  const AString* roots[2] = {&mSettings.primaryRoot, &mSettings.backupRoot};
  for (int i = 0; i < 2; ++i) {
    mLastUrl = std::string(roots[i]->c_str()) + "/" + relative;
    const UpdateFailure failure = i == 0 ? failures.primary : failures.backup;
    // Only the backup root's failure carries the user text.
    const char* text = i == 0 ? nullptr : failures.userText;
    if (!fetchOnce(mLastUrl, kind, body)) {
      mFailures.FailDownload(kSource, __LINE__, failures.method, failure, text,
                             TransferFailure::Of(mClient, mLastUrl));
      continue;
    }
    if (kind == Body::kVersionText && !IsVersionText(*body)) {
      // Versions become parts of local file names.
      TransferFailure refused{
          mClient.GetServerIp(), mLastUrl, std::string(), static_cast<long long>(body->size()), -1,
          kInvalidVersion};
      mFailures.FailDownload(kSource, __LINE__, failures.method, failure, text, refused);
      continue;
    }
    return true;
  }
  // Both roots failed, and each failure has been reported.
  return false;
}

bool UpdateServer::FetchPublishedVersion(const char* method, std::string* version) {
  const char* userText = "获取游戏版本号失败";
  if (!Fetch(Join({mSettings.versionFolder.c_str(), mSettings.versionFileName.c_str()}),
             Body::kVersionText,
             {UpdateFailure::kVersion, UpdateFailure::kVersionBackup, method, userText}, version)) {
    return false;
  }
  // A non-empty UpdateVersion.txt in the game folder replaces the server's version, but only after
  // the server fetch has succeeded; an invalid pinned text fails the run with kVersionBackup.
  AString pinnedPath = mSettings.gameFolder;
  pinnedPath += "/UpdateVersion.txt";
  const AString pinned = ReadFileText(pinnedPath.c_str());
  if (pinned.empty()) return true;
  const std::string pinnedText = pinned.c_str();
  if (!IsVersionText(pinnedText)) {
    TransferFailure refused{std::string(),
                            pinnedPath.c_str(),
                            std::string(),
                            static_cast<long long>(pinnedText.size()),
                            -1,
                            kInvalidVersion};
    mFailures.FailDownload(kSource, __LINE__, method, UpdateFailure::kVersionBackup, userText,
                           refused);
    return false;
  }
  *version = pinnedText;
  return true;
}

std::string UpdateServer::FetchResourceName(const std::string& listVersion,
                                            const Failures& failures) {
  std::string name;
  // When both roots fail, the name is derived from the list version, so "1.2" gives "1.2.Res"; the
  // failures are still reported by Fetch.
  if (Fetch(Join({mSettings.torrentFolder.c_str(), "TorretnsFileVerWhole.txt"}), Body::kText,
            failures, &name)) {
    return name;
  }
  return listVersion + ".Res";
}

bool UpdateServer::DownloadTorrent(const std::string& resource, const std::string& file,
                                   const char* method) {
  const AString* roots[2] = {&mSettings.primaryRoot, &mSettings.backupRoot};
  for (int i = 0; i < 2; ++i) {
    // The resource name is encoded as URL segments, while the roots and the torrent folder are
    // used as configured.
    mLastUrl = std::string(roots[i]->c_str()) + "/" + mSettings.torrentFolder.c_str() + "/" +
               UrlPath(resource) + ".torrent";
    if (mClient.DownloadFile(mLastUrl.c_str(), file.c_str(), kTorrentTimeout) == 0) return true;
    // A failed download of the file is reported with the local file's path as well.
    mFailures.FailDownload(kSource, __LINE__, method,
                           i == 0 ? UpdateFailure::kTorrent : UpdateFailure::kTorrentBackup,
                           nullptr, TransferFailure::Of(mClient, mLastUrl, file));
  }
  return false;
}
