/*
 * Maps each shown-path error to a fixed reason text and joins it, with CR LF, to the folder as the
 * user saw it.
 */
#include "Common/files/FolderRefusal.h"

namespace {

const char* Reason(platform::fs::ShownPathError error) {
  switch (error) {
    case platform::fs::ShownPathError::BackslashInName:
      return "无效路径，文件夹名称中不能含有“\\”";
    case platform::fs::ShownPathError::UnmappableName:
      return "无效路径，文件夹名称中含有无法使用的字符";
    case platform::fs::ShownPathError::ParentPart:
      return "无效路径，无法确定路径中的“..”所指的文件夹";
    case platform::fs::ShownPathError::NoDrive:
    // NoDrive and None share the fallback text after the switch.
    case platform::fs::ShownPathError::None:
      break;
  }
  return "无效路径，该文件夹不在可用的磁盘上";
}

}  // namespace

AString FolderRefusalText(const platform::window::ChosenFolder& folder) {
  AString text;
  text.Format("%s\r\n%s", Reason(folder.error), folder.shown.c_str());
  return text;
}
