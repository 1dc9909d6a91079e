#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it (links
// are removed, never followed) when the object goes.
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Makes a folder the working folder for one scope.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::string previous_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Whether anything (a dangling link too) stands at the path; links are not followed.
bool PathPresent(const std::string& path);
// The permission bits of what stands at the path (links not followed); 0 when nothing does.
unsigned FileMode(const std::string& path);

}  // namespace testing_support
