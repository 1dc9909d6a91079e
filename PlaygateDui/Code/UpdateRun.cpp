/*
 * Places one downloaded file into the game folder for a transport, making its parent folders
 * first. Each failure is reported through the run's failure routine with the codes and texts the
 * caller passes in MoveInFailures, together with the system error read right after the failing
 * call.
 */
#include "PlaygateDui/Code/UpdateRun.h"

#include "Common/files/FileHelpers.h"
#include "platform/os/system/LastError.h"

namespace {
constexpr const char* kSource = "PlaygateDui/Code/UpdateRun";
}  // namespace

bool MoveIn(UpdateRun& run, const std::string& source, const std::string& relative,
            const MoveInFailures& failures) {
  // "Data/a/b.pak" makes "Data/a" first; a name without '/' lies at the top and needs no folders.
  const size_t slash = relative.rfind('/');
  std::string failed;
  if (slash != std::string::npos && !run.folder.MakeFolders(relative.substr(0, slash), &failed)) {
    const int code = static_cast<int>(GetLastError());
    run.failures.Fail(kSource, __LINE__, failures.method, failures.folder, failures.folderText,
                      "创建游戏文件目录失败：Path=%s, ErrorCode=%d, ErrorMessage=%s",
                      failed.c_str(), code, GetLastErrorText().c_str());
    return false;
  }
  // On failure, failed names the destination that was refused, and that is what the log line
  // shows.
  if (!run.folder.Place(source, relative, &failed)) {
    const int code = static_cast<int>(GetLastError());
    run.failures.Fail(kSource, __LINE__, failures.method, failures.place, failures.placeText,
                      "%s: FileSrc=%s, FileDst=%s, ErrorCode=%d, ErrorMessage=%s",
                      failures.placeWhat, source.c_str(), failed.c_str(), code,
                      GetLastErrorText().c_str());
    return false;
  }
  return true;
}
