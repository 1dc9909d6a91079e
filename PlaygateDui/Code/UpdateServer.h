#pragma once
// The resource server as the game updater reads it: every fetch tries the primary root, then
// the backup root, and fails with the step's two codes. Texts and lists are read whole into
// memory (a body past its limit fails the try); the torrent goes into a file.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <string>

#include "PlaygateDui/Code/HttpClient.h"
#include "PlaygateDui/Code/UpdateFailures.h"

struct UpdateGameSettings;

class UpdateServer {
 public:
  enum class Body {
    kText,         // a short text, asked with the "_tm" query
    kVersionText,  // a text that becomes part of local file names: no empty text, no separators
    kList,         // a list, as raw bytes
  };

  // Where the failures of one fetch go: the codes of the two roots, the method that names
  // the step in the error line, and the text posted when the backup fails too (none: null).
  struct Failures {
    UpdateFailure primary;
    UpdateFailure backup;
    const char* method;
    const char* userText = nullptr;
  };

  UpdateServer(const UpdateGameSettings& settings, UpdateFailures& failures);

  // root/relative into *body; false after the second failure.
  bool Fetch(const std::string& relative, Body kind, const Failures& failures, std::string* body);
  // The published version (or "UpdateVersion.txt" in the game folder, which pins one).
  bool FetchPublishedVersion(const char* method, std::string* version);
  // The torrent's resource name ("TorretnsFileVerWhole.txt"); the list's version followed
  // by ".Res" when neither root answers.
  std::string FetchResourceName(const std::string& listVersion, const Failures& failures);
  // root/torrent folder/resource name.torrent into the file; false after the second failure.
  bool DownloadTorrent(const std::string& resource, const std::string& file, const char* method);

  // The last request's URL (without query), for the lines of lists that were refused.
  const std::string& LastUrl() const { return mLastUrl; }
  const HttpClient& Client() const { return mClient; }

 private:
  bool fetchOnce(const std::string& url, Body kind, std::string* body);

  const UpdateGameSettings& mSettings;
  UpdateFailures& mFailures;
  HttpClient mClient;
  std::string mLastUrl;
};
