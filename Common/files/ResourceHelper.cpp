/*
 * Locates the executable's folder and copies resources bound into the running module out to files.
 * One process-wide instance is made on the first GetInstance and freed by ReleaseInstance, after
 * which GetInstance builds a new one, taking its font path again from the module folder. Both
 * extract methods read through ResourceBytes and, for a missing resource, still leave an empty
 * file and answer false.
 */
#include "Common/files/ResourceHelper.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/os/files/FileSystem.h"
#include "platform/os/process/Module.h"
#include "platform/os/process/Resource.h"
#include "platform/os/text/AnsiText.h"

namespace {

CResourceHelper* g_resourceHelper = nullptr;

// A resource's bytes; false when it is missing.
bool ResourceBytes(const char* type, const char* name, std::string_view* content) {
  // A null module searches the executable that started the process. Each later step runs only when
  // the one before it succeeded, so any miss ends as null bytes.
  HRSRC found = FindResourceA(nullptr, name, type);
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return false;
  *content = std::string_view(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
  return true;
}

}  // namespace

AString GetModuleDirectory() {
  std::string path = platform::ModuleFilePath();
  // Cut at a separator of its own: the trail byte of a GBK character may be a '\'.
  platform::AnsiSlashes(&path);
  // For C:\Games\Play\launcher.exe the erase keeps the last separator, leaving C:/Games/Play/
  // before the slashes turn back. A path with no separator becomes empty.
  const std::size_t slash = platform::AnsiFindLast(path, '/');
  path.erase(slash == std::string::npos ? 0 : slash + 1);
  // '/' is never a trail byte.
  for (char& c : path)
    if (c == '/') c = '\\';
  return AString(path.c_str());
}

CResourceHelper::CResourceHelper() {
  mFontPath.Format("%s%s", GetModuleDirectory().c_str(), "Resources/FZBWKSJW.TTF");
}

CResourceHelper* CResourceHelper::GetInstance() {
  if (g_resourceHelper == nullptr) g_resourceHelper = new CResourceHelper;
  return g_resourceHelper;
}

void CResourceHelper::ReleaseInstance() {
  delete g_resourceHelper;
  g_resourceHelper = nullptr;
}

void* CResourceHelper::LoadResourceData(int id, const char* type, DWORD& size) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes != nullptr) size = SizeofResource(nullptr, found);
  return bytes;
}

bool CResourceHelper::ExtractResourceToFile(const char* path, const char* type, const char* name,
                                            unsigned mode) {
  std::string_view content;
  if (!ResourceBytes(type, name, &content)) {
    std::FILE* file = platform::fs::CreateFileForWriting(path);
    if (file != nullptr) std::fclose(file);
    return false;
  }
  return platform::fs::WriteFileAtomically(path, content, mode);
}

bool CResourceHelper::ExtractResourceInto(const platform::fs::FolderHandle& folder,
                                          const std::string& file, const char* type,
                                          const char* name, unsigned mode) {
  std::string_view content;
  const bool found = ResourceBytes(type, name, &content);
  // A missing resource leaves an empty file, as ExtractResourceToFile does.
  return folder.WriteFileIn(file, content, mode) && found;
}
