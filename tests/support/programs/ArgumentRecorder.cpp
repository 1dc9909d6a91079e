// A program that notes how it was started: its arguments, one a line after "args", and its
// working folder after "cwd", into the file RECORDER_OUT names. The note is written beside
// and renamed into place, so a test sees it whole or not at all.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("RECORDER_OUT");
  if (out == nullptr) return 2;
  std::string note = "args " + std::to_string(argc - 1) + "\n";
  for (int i = 1; i < argc; ++i) note += std::string(argv[i]) + "\n";
  char cwd[4096];
  note += std::string("cwd ") + (::getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "?") + "\n";
  const std::string part = std::string(out) + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(note.data(), 1, note.size(), file) == note.size();
  if (std::fclose(file) != 0 || !written) return 1;
  return std::rename(part.c_str(), out) == 0 ? 0 : 1;
}
