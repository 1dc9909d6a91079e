/*
 * Serves one game version on a LocalHttpServer. Publish puts up the version text, the module list,
 * an experience list when a module is marked, one file list per module and each file's bytes, all
 * under the layout's root. The lists are protobuf messages built by the static helpers, which
 * tests can also call to serve lists of their own.
 */
#include "tests/support/GamePublisher.h"

#include "Tabrix/core/MD5.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

namespace testing_support {

namespace {

// A file's own version, else its module's; both the list entry and the served path use it, so the
// two always agree.
std::string FileVersion(const PublishedModule& module, const PublishedFile& file) {
  return file.version.empty() ? module.version : file.version;
}

std::string Slashed(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

GamePublisher::GamePublisher(LocalHttpServer& server, PublisherLayout layout)
    : server_(server), layout_(std::move(layout)) {}

std::string GamePublisher::VersionPath() const {
  return layout_.root + "/" + layout_.versionFolder + "/" + layout_.versionFile;
}

std::string GamePublisher::ModuleListPath(const std::string& version) const {
  return layout_.root + "/" + layout_.versionFolder + "/" + version + "/" + layout_.moduleList;
}

// Keyed by the module's version, not the published one: module "ui" at "2" in version "5" gives
// /res/ver/2/ui/Version.pb with the default layout.
std::string GamePublisher::FileListPath(const PublishedModule& module) const {
  return layout_.root + "/" + layout_.versionFolder + "/" + module.version + "/" +
         Slashed(module.name) + "/" + layout_.fileList;
}

std::string GamePublisher::FilePath(const std::string& version, const std::string& path) const {
  return layout_.root + "/" + layout_.gameFolder + "/" + version + "/" + Slashed(path);
}

std::string GamePublisher::ModuleListBytes(const std::string& version,
                                           const std::vector<PublishedModule>& modules) {
  pb::VersionList list;
  list.set_version(version);
  for (const PublishedModule& module : modules) {
    pb::VersionDetail* entry = list.add_datas();
    entry->set_name(module.name);
    entry->set_version(module.version);
  }
  return list.SerializeAsString();
}

std::string GamePublisher::FileListBytes(const PublishedModule& module) {
  pb::VersionInfoList list;
  list.set_version(module.version);
  for (const PublishedFile& file : module.files) {
    pb::VersionInfo* entry = list.add_verlist();
    entry->set_path(file.path);
    entry->set_version(FileVersion(module, file));
    // Hashed only when md5 is empty, so a given digest is listed as is, even one that does not
    // match the bytes; the size stays the real byte count.
    entry->set_md5(file.md5.empty() ? MD5(file.bytes.data(), file.bytes.size()).toString().c_str()
                                    : file.md5);
    entry->set_size(file.bytes.size());
  }
  return list.SerializeAsString();
}

void GamePublisher::Publish(const std::string& version,
                            const std::vector<PublishedModule>& modules) {
  server_.ServeBytes(VersionPath(), version);
  server_.ServeBytes(ModuleListPath(version), ModuleListBytes(version, modules));
  std::vector<PublishedModule> experience;
  for (const PublishedModule& module : modules) {
    if (module.experience) experience.push_back(module);
    // A later ServeBytes to one path replaces the earlier one, so two modules with the same name
    // and version end up sharing the last one's file list.
    server_.ServeBytes(FileListPath(module), FileListBytes(module));
    for (const PublishedFile& file : module.files) {
      server_.ServeBytes(FilePath(FileVersion(module, file), file.path), file.bytes);
    }
  }
  if (!experience.empty()) {
    server_.ServeBytes(layout_.root + "/" + layout_.versionFolder + "/" + version +
                           "/VersionList_Experience.pb",
                       ModuleListBytes(version, experience));
  }
}

}  // namespace testing_support
