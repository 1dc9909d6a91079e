#pragma once
// Archives for the kit's tests, made by real archivers (7zz, bsdtar, tar, gcab) and, for the
// hostile ones no archiver would write, by Python's zipfile and tarfile.
#include <string>
#include <vector>

namespace archive_test {

// UTF-8 text from a u8 literal (the suites' plain literals are GBK).
std::string U8(const char8_t* text);

// Runs a shell command line to its end; true when it exited 0 (its output goes to the log).
bool Shell(const std::string& command);

// The sample tree: a.txt, run.sh (executable), dir/中文/文件.txt and data/big.bin
// (pseudorandom, several blocks of data).
void MakeSampleTree(const std::string& dir);
// The regular files of the sample tree and their bytes, names UTF-8.
std::vector<std::pair<std::string, std::string>> SampleFiles();
std::string BigBytes();

// One member of a crafted archive.
struct Member {
  enum Kind { kFile, kFolder, kLink, kHardLink, kCharDevice, kFifo };
  std::string name;
  Kind kind = kFile;
  std::string data;  // file bytes, or the target of a link
  int mode = 0644;
};
bool MakeZip(const std::string& path, const std::vector<Member>& members);
bool MakeTar(const std::string& path, const std::vector<Member>& members);

// Archives of one item, "big.bin", whose data ends before the size its header gives: a zip
// whose headers declare that size for the data, a 7z whose header declares it for "abcd", a
// tar cut off inside the item.
bool MakeZipDeclaring(const std::string& path, const std::string& data, unsigned long long declared,
                      bool deflated);
bool Make7zDeclaring(const std::string& path, unsigned long long declared);
bool MakeCutTar(const std::string& path);

// Everything under dir (links not followed), as sorted relative names.
std::vector<std::string> ListTree(const std::string& dir);

}  // namespace archive_test
