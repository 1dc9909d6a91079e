#include "tests/support/ArchiveSamples.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "tests/support/Bytes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace archive_test {
namespace {

// A Python expression for the text's exact bytes.
std::string PyBytes(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return "bytes.fromhex('" + hex + "')";
}

bool RunPython(const std::string& script) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("make.py"), script);
  return Shell("/usr/bin/python3 " + dir.file("make.py"));
}

}  // namespace

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool Shell(const std::string& command) {
  std::string output;
  const int status = testing_support::RunProgram("/bin/sh", {"-c", command + " 2>&1"}, &output);
  if (status != 0) std::cerr << command << " -> " << status << "\n" << output;
  return status == 0;
}

std::string BigBytes() { return testing_support::PseudorandomBytes(3 * 1024 * 1024 + 17); }

std::vector<std::pair<std::string, std::string>> SampleFiles() {
  return {{"a.txt", "hello\n"},
          {"run.sh", "#!/bin/sh\necho hi\n"},
          {U8(u8"dir/中文/文件.txt"), U8(u8"你好\n")},
          {"data/big.bin", BigBytes()}};
}

void MakeSampleTree(const std::string& dir) {
  for (const auto& [name, bytes] : SampleFiles()) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    testing_support::WriteFile(dir + "/" + name, bytes);
  }
  ::chmod((dir + "/a.txt").c_str(), 0644);
  ::chmod((dir + "/run.sh").c_str(), 0755);
}

bool MakeZip(const std::string& path, const std::vector<Member>& members) {
  std::string script = "import zipfile\nz = zipfile.ZipFile(" + PyBytes(path) +
                       ".decode(), 'w', zipfile.ZIP_DEFLATED)\n";
  for (const Member& m : members) {
    script += "i = zipfile.ZipInfo(" + PyBytes(m.name) + ".decode('utf-8', 'surrogateescape'))\n";
    script += "i.create_system = 3\n";
    const unsigned long type = m.kind == Member::kLink ? 0120000 : m.kind == Member::kFolder ? 040000 : 0100000;
    script += "i.external_attr = " + std::to_string((type | static_cast<unsigned long>(m.mode)) << 16) + "\n";
    script += "z.writestr(i, " + PyBytes(m.data) + ")\n";
  }
  return RunPython(script + "z.close()\n");
}

bool MakeTar(const std::string& path, const std::vector<Member>& members) {
  std::string script = "import io, tarfile\nt = tarfile.open(" + PyBytes(path) +
                       ".decode(), 'w', format=tarfile.PAX_FORMAT)\n";
  for (const Member& m : members) {
    static const char* const kTypes[] = {"REGTYPE", "DIRTYPE", "SYMTYPE", "LNKTYPE", "CHRTYPE", "FIFOTYPE"};
    script += "i = tarfile.TarInfo(" + PyBytes(m.name) + ".decode('utf-8', 'surrogateescape'))\n";
    script += std::string("i.type = tarfile.") + kTypes[m.kind] + "\n";
    script += "i.mode = " + std::to_string(m.mode) + "\n";
    if (m.kind == Member::kFile) {
      script += "d = " + PyBytes(m.data) + "\ni.size = len(d)\nt.addfile(i, io.BytesIO(d))\n";
    } else {
      if (m.kind == Member::kLink || m.kind == Member::kHardLink)
        script += "i.linkname = " + PyBytes(m.data) + ".decode('utf-8', 'surrogateescape')\n";
      script += "t.addfile(i)\n";
    }
  }
  return RunPython(script + "t.close()\n");
}

std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    names.push_back(std::filesystem::relative(it->path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace archive_test
