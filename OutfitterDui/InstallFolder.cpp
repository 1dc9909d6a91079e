/*
 * Judges a chosen install folder and makes the missing folders of a path. Each refusal is a
 * three-line box: a heading, the path as shown, and the reason. WhyNoFolder turns the errno of a
 * failed make into that reason. MadeFolders notes only the folders it made, so TakeBack can remove
 * just those, innermost first.
 */
#include "OutfitterDui/InstallFolder.h"

#include <cerrno>

#include "Common/files/InstallationFolder.h"
#include "platform/os/files/DirectoryListing.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/ProtectedFolder.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/AnsiText.h"

namespace {

constexpr const char* kInvalidHeading = "无效路径";
constexpr const char* kRefusedHeading = "无法安装到该目录";

AString Box(const char* heading, const std::string& shown, const std::string& why) {
  AString text;
  text.Format("%s\r\n%s\r\n%s", heading, shown.c_str(), why.c_str());
  return text;
}

bool IsRealFolder(const char* path) {
  platform::fs::EntryKind kind;
  return platform::fs::GetEntryKind(path, &kind) && kind == platform::fs::EntryKind::Directory;
}

// Why no folder can be had at the path, where making it failed with the error.
std::string WhyNoFolder(const std::string& path, int error) {
  // EEXIST with no real folder there means a plain file or a link stands in the way. For a link,
  // Exists tells a target that is not a directory from a dangling one (ENOENT); other errors fall
  // to the switch below.
  if (error == EEXIST) {
    platform::fs::EntryKind kind;
    if (!platform::fs::GetEntryKind(path.c_str(), &kind) || kind != platform::fs::EntryKind::Link)
      return "该位置已有同名文件";
    // Cleared so that a false Exists without an error code leaves 0, which maps to the no-drive
    // text below.
    errno = 0;
    if (platform::fs::Exists(path.c_str())) return "链接指向的不是目录";
    error = errno;
    if (error == ENOENT) return "链接指向的目录不存在";
  }
  switch (error) {
    case ELOOP:
      return "链接循环";
    case EACCES:
    case EPERM:
    case EROFS:
      return "没有写入权限";
    case ENOENT:
      return "上级目录不存在";
    case 0:  // on no drive the table knows
      return "该目录不在可用的磁盘上";
    default:
      break;
  }
  // Any other error gets the system's text, or a generic text when that is empty.
  const std::string text = platform::ErrorText(static_cast<DWORD>(error));
  return text.empty() ? "无法创建该目录" : text;
}

}  // namespace

bool IsOwnOrEmptyFolder(const char* folder) {
  if (!IsRealFolder(folder)) return true;
  std::vector<platform::fs::DirectoryEntry> entries;
  // An unreadable folder counts as neither empty nor ours.
  if (!platform::fs::ListDirectory(folder, &entries)) return false;
  return entries.empty() || IsOwnInstallation(folder);
}

AString InstallFolderRefusal(const char* folder) {
  const std::string shown = platform::fs::ToShownPath(folder);
  // Protected folders are refused first, even when empty or holding an installation.
  if (platform::fs::IsProtectedFolder(folder))
    return Box(kRefusedHeading, shown,
               "该目录是系统或用户的文件夹，卸载时会被整个删除\r\n请更换安装目录");
  if (IsOwnOrEmptyFolder(folder)) return AString();
  ForeignEntries foreign;
  if (!ListForeignEntries(folder, &foreign)) {
    const std::string cause = platform::ErrorText(GetLastError());
    return Box(kRefusedHeading, shown, "无法读取该目录：" + cause + "\r\n请更换安装目录");
  }
  // Named, so the user knows what to move: the installation would be made beside them.
  if (foreign.count == 0)
    return Box(kRefusedHeading, shown, "该目录中的文件不属于Morvane的安装\r\n请更换安装目录");
  std::string why = "该目录中有其他文件：";
  for (const std::string& name : foreign.first) why += "\r\n" + name;
  // Only the first entries are listed; with 3 listed and a count of 7, a closing line gives the
  // total of 7.
  if (foreign.count > foreign.first.size())
    why += "\r\n等共" + std::to_string(foreign.count) + "项";
  return Box(kRefusedHeading, shown, why + "\r\n请移走这些文件或更换安装目录");
}

AString UnheldFolderRefusal(const std::string& shown, platform::fs::ShownPathError why) {
  switch (why) {
    case platform::fs::ShownPathError::UnmappableName:
      return Box(kInvalidHeading, shown, "目录名含有系统代码页无法表示的字符");
    case platform::fs::ShownPathError::BackslashInName:
      return Box(kInvalidHeading, shown, "目录名含有“\\”");
    case platform::fs::ShownPathError::NoDrive:
    case platform::fs::ShownPathError::ParentPart:
    // These values fall through to the general no-drive text.
    case platform::fs::ShownPathError::None:
      break;
  }
  return Box(kInvalidHeading, shown, "该目录不在可用的磁盘上");
}

bool MadeFolders::Make(const char* path, AString* refusal) {
  std::string slashed = path != nullptr ? path : "";
  platform::AnsiSlashes(&slashed);
  while (slashed.size() > 1 && slashed.back() == '/') slashed.pop_back();
  // A drive's root and the system's are there already; every folder below is made in turn.
  const std::size_t root = slashed.size() >= 2 && slashed[1] == ':' ? 3 : 1;
  // An empty path or a bare "C:" has nothing to make.
  if (root > slashed.size()) return true;
  for (std::size_t cut = slashed.find('/', root);; cut = slashed.find('/', cut + 1)) {
    const std::string folder = slashed.substr(0, cut);
    errno = 0;
    // errno is zeroed so that a failure without an error code reaches WhyNoFolder as 0.
    if (platform::fs::MakeDirectory(folder.c_str())) {
      mMade.push_back(folder);
    } else if (const int error = errno;
               error != EEXIST || !platform::fs::IsDirectory(folder.c_str())) {
      if (refusal != nullptr)
        *refusal =
            Box(kInvalidHeading, platform::fs::ToShownPath(folder), WhyNoFolder(folder, error));
      return false;
    }
    // npos means the whole path has just been handled.
    if (cut == std::string::npos) return true;
  }
}

bool MadeFolders::TakeBack() {
  bool removed = true;
  // Stops at the first folder that stays; a folder already gone (ENOENT) counts as removed.
  for (auto folder = mMade.rbegin(); removed && folder != mMade.rend(); ++folder)
    removed = platform::fs::RemoveEmptyDirectory(folder->c_str()) || errno == ENOENT;
  mMade.clear();
  return removed;
}
