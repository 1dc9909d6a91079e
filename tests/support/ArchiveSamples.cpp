/*
 * Builds archive fixtures for the tests: a sample file tree, plus zip, tar and 7z archives made by
 * writing a Python script and running python3 on it, or by running 7zz. Every byte string reaches
 * a script hex-encoded through PyBytes, so names and contents of any bytes pass through unchanged.
 * Shell runs every command line here, merging standard error into the captured output and logging
 * both only on failure. Each archive maker answers false when its script or command does not exit
 * 0.
 */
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
  // Each byte becomes two lowercase hex digits, high nibble first, so quotes, backslashes and
  // bytes that are not valid UTF-8 cannot break the script; for example "hi" gives
  // bytes.fromhex('6869').
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return "bytes.fromhex('" + hex + "')";
}

// Writes the script to make.py in a fresh temporary folder and runs it through python3 by absolute
// path; true only when it exits 0.
bool RunPython(const std::string& script) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("make.py"), script);
  return Shell("/usr/bin/python3 " + dir.file("make.py"));
}

}  // namespace

// Reinterprets the char8_t storage as char; the result holds the same bytes up to the first NUL.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool Shell(const std::string& command) {
  std::string output;
  // The shell folds standard error into standard output so a failing command's messages are logged
  // with its status; RunProgram's -1 for a program that could not be started also counts as
  // failure.
  const int status = testing_support::RunProgram("/bin/sh", {"-c", command + " 2>&1"}, &output);
  if (status != 0) std::cerr << command << " -> " << status << "\n" << output;
  return status == 0;
}

// 3 MiB plus 17 bytes, 3145745 in all, an odd size that no power-of-two block length divides.
std::string BigBytes() { return testing_support::PseudorandomBytes(3 * 1024 * 1024 + 17); }

std::vector<std::pair<std::string, std::string>> SampleFiles() {
  return {{"a.txt", "hello\n"},
          {"run.sh", "#!/bin/sh\necho hi\n"},
          {U8(u8"dir/中文/文件.txt"), U8(u8"你好\n")},
          {"data/big.bin", BigBytes()}};
}

// Creates each file's parent folders before writing it, then sets the modes explicitly so a.txt is
// 0644 and run.sh 0755 whatever mode writing gave them.
void MakeSampleTree(const std::string& dir) {
  for (const auto& [name, bytes] : SampleFiles()) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    testing_support::WriteFile(dir + "/" + name, bytes);
  }
  ::chmod((dir + "/a.txt").c_str(), 0644);
  ::chmod((dir + "/run.sh").c_str(), 0755);
}

// Each ZipInfo is marked as made on Unix (create_system 3), so the high 16 bits of external_attr
// are read as st_mode: file type bits ORed with the mode. For example a kFile with mode 0644
// stores (0100000 | 0644) << 16 = 2175008768. kHardLink, kCharDevice and kFifo fall through to the
// regular-file type.
bool MakeZip(const std::string& path, const std::vector<Member>& members) {
  std::string script = "import zipfile\nz = zipfile.ZipFile(" + PyBytes(path) +
                       ".decode(), 'w', zipfile.ZIP_DEFLATED)\n";
  for (const Member& m : members) {
    // surrogateescape lets names that are not valid UTF-8 decode without an error.
    script += "i = zipfile.ZipInfo(" + PyBytes(m.name) + ".decode('utf-8', 'surrogateescape'))\n";
    script += "i.create_system = 3\n";
    const unsigned long type = m.kind == Member::kLink     ? 0120000
                               : m.kind == Member::kFolder ? 040000
                                                           : 0100000;
    script +=
        "i.external_attr = " + std::to_string((type | static_cast<unsigned long>(m.mode)) << 16) +
        "\n";
    script += "z.writestr(i, " + PyBytes(m.data) + ")\n";
  }
  return RunPython(script + "z.close()\n");
}

bool MakeTar(const std::string& path, const std::vector<Member>& members) {
  std::string script = "import io, tarfile\nt = tarfile.open(" + PyBytes(path) +
                       ".decode(), 'w', format=tarfile.PAX_FORMAT)\n";
  for (const Member& m : members) {
    // Indexed by Member::Kind, so this order must follow the enum's: kFile, kFolder, kLink,
    // kHardLink, kCharDevice, kFifo.
    static const char* const kTypes[] = {"REGTYPE", "DIRTYPE", "SYMTYPE",
                                         "LNKTYPE", "CHRTYPE", "FIFOTYPE"};
    script += "i = tarfile.TarInfo(" + PyBytes(m.name) + ".decode('utf-8', 'surrogateescape'))\n";
    script += std::string("i.type = tarfile.") + kTypes[m.kind] + "\n";
    script += "i.mode = " + std::to_string(m.mode) + "\n";
    if (m.kind == Member::kFile) {
      // Only regular files carry data; size is set before addfile, which copies exactly that many
      // bytes from the stream.
      script += "d = " + PyBytes(m.data) + "\ni.size = len(d)\nt.addfile(i, io.BytesIO(d))\n";
    } else {
      // Symbolic and hard links take their target from data; other non-file members are written as
      // headers alone.
      if (m.kind == Member::kLink || m.kind == Member::kHardLink)
        script += "i.linkname = " + PyBytes(m.data) + ".decode('utf-8', 'surrogateescape')\n";
      script += "t.addfile(i)\n";
    }
  }
  return RunPython(script + "t.close()\n");
}

// Deflated bodies are raw deflate streams (wbits -15), with the CRC taken over the uncompressed
// data; the end record places the central directory right after the local header and body.
bool MakeZipDeclaring(const std::string& path, const std::string& data, unsigned long long declared,
                      bool deflated) {
  // Written by hand, sizes in zip64 fields of both headers, since zip writers keep them true.
  return RunPython(
      "import struct, zlib\n"
      "data = " +
      PyBytes(data) +
      "\n"
      "declared = " +
      std::to_string(declared) +
      "\n"
      "method = " +
      (deflated ? "8" : "0") +
      "\n"
      "body = data\n"
      "if method:\n"
      "    c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
      "    body = c.compress(data) + c.flush()\n"
      "name = b'big.bin'\n"
      "crc = zlib.crc32(data)\n"
      "extra = struct.pack('<HHQQ', 1, 16, declared, len(body))\n"
      "local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, method, 0, 0x21, crc, 0xffffffff,\n"
      "                    0xffffffff, len(name), len(extra)) + name + extra\n"
      "central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x32d, 45, 0, method, 0, 0x21, crc,\n"
      "                      0xffffffff, 0xffffffff, len(name), len(extra), 0, 0, 0,\n"
      "                      0o100644 << 16, 0) + name + extra\n"
      "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), len(local) + len(body), 0)\n"
      "open(" +
      PyBytes(path) + ".decode(), 'wb').write(local + body + central + end)\n");
}

// Makes a genuine 7z of the four bytes "abcd" with header compression off, the Copy method and no
// modification time, so its header is plain bytes that can be edited. The assert stops the edit
// unless the pattern occurs exactly once; the file is cut after the grown header, and both the
// header CRC and the CRC over bytes 12 to 32 are recomputed.
bool Make7zDeclaring(const std::string& path, unsigned long long declared) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("big.bin"), "abcd");
  // Built from inside the temporary folder so the item is stored as plain big.bin with no folder
  // part.
  if (!Shell("cd " + dir.path() + " && 7zz a -mhc=off -m0=Copy -mtm=off " + dir.file("plain.7z") +
             " big.bin"))
    return false;
  // The size of the item's folder is its size: the header is plain, so the number is found and
  // replaced, and the two checksums over it redone.
  return RunPython(
      "import struct, zlib\n"
      "b = bytearray(open(" +
      PyBytes(dir.file("plain.7z")) +
      ".decode(), 'rb').read())\n"
      "offset, length = struct.unpack_from('<QQ', b, 12)\n"
      "header = bytes(b[32 + offset:32 + offset + length])\n"
      "assert header.count(b'\\x0c\\x04') == 1\n"
      "header = header.replace(b'\\x0c\\x04', b'\\x0c\\xff' + struct.pack('<Q', " +
      std::to_string(declared) +
      "))\n"
      "b = b[:32 + offset] + header\n"
      "struct.pack_into('<QQI', b, 12, offset, len(header), zlib.crc32(header))\n"
      "struct.pack_into('<I', b, 8, zlib.crc32(bytes(b[12:32])))\n"
      "open(" +
      PyBytes(path) + ".decode(), 'wb').write(b)\n");
}

// BigBytes makes up nearly all of the archive, so cutting it to its first half lands inside
// big.bin's data.
bool MakeCutTar(const std::string& path) {
  if (!MakeTar(path, {{"big.bin", Member::kFile, BigBytes()}})) return false;
  const std::string whole = testing_support::ReadFile(path);
  testing_support::WriteFile(path, whole.substr(0, whole.size() / 2));
  return true;
}

// Directories appear as entries beside files; with the error_code overloads, a folder that cannot
// be opened gives an empty list instead of an exception.
std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    names.push_back(it->path().lexically_relative(dir).string());
  // Sorted so that two trees compare equal whatever order the file system listed them in.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace archive_test
