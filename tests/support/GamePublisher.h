#pragma once
// Publishes a game on a local HTTP server the way the resource server lays it out: the
// version text, the module list, the experience list, one file list per module and the
// files, under one root. Modules and files are plain data.
#include <string>
#include <vector>

#include "tests/support/LocalHttpServer.h"

namespace testing_support {

struct PublishedFile {
  std::string path;  // as the list names it
  std::string bytes;
  std::string version;  // the file's Version; empty: the module's
  std::string md5;      // empty: the MD5 of the bytes
};

struct PublishedModule {
  std::string name;
  std::string version;
  std::vector<PublishedFile> files;
  bool experience = false;
};

// Server folders as the configuration row names them.
struct PublisherLayout {
  std::string root = "/res";
  std::string versionFolder = "ver";
  std::string versionFile = "version.txt";
  std::string moduleList = "VersionList.pb";
  std::string fileList = "Version.pb";
  std::string gameFolder = "game";
  std::string torrentFolder = "tts";
};

class GamePublisher {
 public:
  GamePublisher(LocalHttpServer& server, PublisherLayout layout = {});

  // Serves every file of the version; an experience list only when a module is marked.
  void Publish(const std::string& version, const std::vector<PublishedModule>& modules);

  const PublisherLayout& layout() const { return layout_; }
  std::string RootUrl() const { return server_.Url(layout_.root); }
  // Server paths.
  std::string VersionPath() const;
  std::string ModuleListPath(const std::string& version) const;
  std::string FileListPath(const PublishedModule& module) const;
  std::string FilePath(const std::string& version, const std::string& path) const;

  // Serialized lists for tests that serve their own.
  static std::string ModuleListBytes(const std::string& version,
                                     const std::vector<PublishedModule>& modules);
  static std::string FileListBytes(const PublishedModule& module);

 private:
  LocalHttpServer& server_;
  PublisherLayout layout_;
};

}  // namespace testing_support
