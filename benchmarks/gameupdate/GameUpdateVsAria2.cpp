// The game updater over HTTP against the common tools on the same loopback nginx. Every
// command, nginx included, runs on the same cores (--cores); each case runs its tools
// alternated with a warm page cache and prints the medians, the ratio of game-update to each
// anchor beside its target, and game-update's peak memory:
//   fresh install     game-update; curl --parallel-max 5 + md5sum -c; five curl processes (a
//                     fifth of the bytes each) then md5sum -c six at once; and the limit of
//                     the machine for five workers (WorkerLimit.h)
//   bare install      game-update with no experience list published (the specified retries
//                     of that list, then the install)
//   1% changed        game-update; curl --parallel-max 5 + md5sum -c of the changed files
//   up to date        game-update; one curl of the version text
//   repair            game-update --repair; md5sum -c; md5sum -c six at once
// With --aria2, aria2c -j5 (MD5 checks) joins the fresh install and the 1% update. With
// --scale, game-update's fresh install and repair run beside their anchors at 300, 3,000 and
// 30,000 files and at 0.5, 1.5 and 5 GiB, so a cost that grows faster than the work shows.
// With --baseline PROGRAM another build of game-update joins every case, alternated with this
// one, so two builds are compared under the same load.
//
//   game_update_vs_aria2 [--files N] [--megabytes M] [--runs R] [--cores LIST] [--cases LIST]
//                        [--aria2] [--scale] [--baseline PROGRAM] [--work DIR] [--keep]
//
// Everything is made in a fresh folder (inside DIR when given) that is removed at the end
// unless --keep.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/TimingProgram.h"
#include "benchmarks/gameupdate/NginxServer.h"
#include "benchmarks/gameupdate/PublishedGame.h"
#include "benchmarks/gameupdate/WorkerLimit.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "game_update_vs_aria2";
constexpr int kWorkers = 5;        // game-update's download workers
constexpr int kHashProcesses = 6;  // md5sum processes of the parallel check
constexpr long kPeakTargetKiB = 32 * 1024;
const char* const kAllCases[] = {"fresh", "bare", "update", "current", "repair"};

struct Options {
  int files = 3000;
  uint64_t megabytes = 1536;
  int runs = 5;
  std::vector<int> cores;
  std::set<std::string> cases{std::begin(kAllCases), std::end(kAllCases)};
  bool aria2 = false;
  bool scale = false;
  bool keep = false;
  fs::path parent;
  std::string baseline;  // another game-update build to run beside this one
};

// Input files of the other tools for a set of files: aria2c's list with MD5 checks, curl's
// configurations (all files; one per worker) and md5sum's check lists (all files; one per
// hashing process), and the workers' shares of the files.
struct ToolLists {
  fs::path aria2;
  fs::path curl;
  fs::path sums;
  std::vector<fs::path> curlParts;
  std::vector<fs::path> sumParts;
  std::vector<std::vector<GameFile>> parts;
};

void WriteCurlList(const fs::path& list, const std::vector<GameFile>& files,
                   const std::string& root) {
  std::ofstream out(list);
  for (const GameFile& file : files) {
    out << "url = \"" << root << "/game/" << file.version << "/" << file.path << "\"\n"
        << "output = \"" << file.path << "\"\n";
  }
}

void WriteSumList(const fs::path& list, const std::vector<GameFile>& files) {
  std::ofstream out(list);
  for (const GameFile& file : files) out << file.md5 << "  " << file.path << "\n";
}

ToolLists WriteToolLists(const std::vector<GameFile>& files, const std::string& root,
                         const fs::path& folder) {
  fs::create_directories(folder);
  ToolLists lists{folder / "aria2.txt", folder / "curl.txt", folder / "md5.txt", {}, {}, {}};
  std::ofstream aria2(lists.aria2);
  for (const GameFile& file : files) {
    aria2 << root << "/game/" << file.version << "/" << file.path << "\n  out=" << file.path
          << "\n  checksum=md5=" << file.md5 << "\n";
  }
  WriteCurlList(lists.curl, files, root);
  WriteSumList(lists.sums, files);
  int part = 0;
  lists.parts = SplitByBytes(files, kWorkers);
  for (const std::vector<GameFile>& fifth : lists.parts) {
    lists.curlParts.push_back(folder / ("curl-" + std::to_string(part++) + ".txt"));
    WriteCurlList(lists.curlParts.back(), fifth, root);
  }
  part = 0;
  for (const std::vector<GameFile>& sixth : SplitByBytes(files, kHashProcesses)) {
    lists.sumParts.push_back(folder / ("md5-" + std::to_string(part++) + ".txt"));
    WriteSumList(lists.sumParts.back(), sixth);
  }
  return lists;
}

// Reads every file below the folder once, so that every tool starts from a warm page cache.
void WarmCache(const fs::path& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
}

// Every file is there with its size.
bool Complete(const fs::path& folder, const std::vector<GameFile>& files) {
  for (const GameFile& file : files) {
    std::error_code error;
    if (fs::file_size(folder / file.path, error) != file.size) return false;
  }
  return true;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The installed game as a tree of hard links to it: the updater replaces game files by
// renaming new ones into place, so the installed copy stays as it is. Its bookkeeping, which
// is written in place, is copied.
void LinkInstalled(const fs::path& installed, const fs::path& target) {
  fs::remove_all(target);
  fs::copy(installed, target, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  fs::remove_all(target / "VersionFile");
  fs::copy(installed / "VersionFile", target / "VersionFile", fs::copy_options::recursive);
}

// Commands run at once by one shell, which fails when any of them failed.
std::string AtOnce(const std::vector<std::string>& commands) {
  std::string script;
  for (size_t i = 0; i < commands.size(); ++i) {
    script += "( " + commands[i] + " ) & p" + std::to_string(i) + "=$!; ";
  }
  script += "s=0; ";
  for (size_t i = 0; i < commands.size(); ++i) {
    script += "wait $p" + std::to_string(i) + " || s=1; ";
  }
  return script + "[ $s = 0 ]";
}

// One tool of a case: how to ready its folder (untimed), its command, and whether its
// result is whole. The first tool of a case is game-update; an anchor's target is the
// largest ratio game-update / anchor allowed, a limit's the least share of it game-update
// must reach (0: none). A limit is timed in this process (its command is empty).
struct Tool {
  enum Role { kOurs, kAnchor, kLimit };
  std::string name;
  std::function<void()> prepare;
  std::string command;
  std::function<bool()> check;
  Role role = kAnchor;
  double target = 0;
  std::function<double()> inProcess = {};
};

timing::Timed RunTool(const Tool& tool) {
  if (!tool.inProcess) return timing::RunShell(tool.command);
  timing::Timed timed;
  timed.seconds = tool.inProcess();
  timed.ok = timed.seconds >= 0;
  return timed;
}

struct CaseResult {
  bool ok = false;
  std::vector<double> medians;
  long peakKiB = 0;  // game-update's largest peak over the runs
};

// One line of the closing table.
struct Row {
  std::string what;
  double ours = 0;
  std::string anchor;
  double anchorSeconds = 0;
  std::string figure;
  std::string target;
  bool met = true;
};
std::vector<Row> gRows;

const char* Verdict(bool met) { return met ? "met" : "SHORT"; }

// Runs the tools alternated (the first tool of each round moves on by one), prints each run,
// the medians and game-update against each anchor and limit.
CaseResult RunCase(const std::string& title, const std::string& detail,
                   const std::vector<Tool>& tools, int runs, uint64_t bytes,
                   long peakTargetKiB = 0) {
  CaseResult result;
  std::printf("\n%s%s\n", title.c_str(), detail.c_str());
  std::vector<std::vector<double>> seconds(tools.size());
  std::vector<std::vector<double>> cpu(tools.size());  // processor seconds of game-update runs
  for (int run = 0; run < runs; ++run) {
    for (size_t turn = 0; turn < tools.size(); ++turn) {
      const size_t t = (static_cast<size_t>(run) + turn) % tools.size();
      tools[t].prepare();
      const timing::Timed timed = RunTool(tools[t]);
      if (!timed.ok || !tools[t].check()) {
        std::fprintf(stderr, "%s failed or left files incomplete: %s\n", tools[t].name.c_str(),
                     tools[t].command.c_str());
        return result;
      }
      seconds[t].push_back(timed.seconds);
      std::printf("  run %d %-36s %7.3f s %8.1f MB/s", run + 1, tools[t].name.c_str(),
                  timed.seconds, static_cast<double>(bytes) / 1e6 / timed.seconds);
      if (t == 0 || tools[t].name.find("game-update") != std::string::npos) {
        std::printf("  cpu %6.3f s", timed.cpuSeconds);
        cpu[t].push_back(timed.cpuSeconds);
      }
      if (t == 0) {
        std::printf("  peak %.1f MB", static_cast<double>(timed.peakKiB) / 1024);
        result.peakKiB = std::max(result.peakKiB, timed.peakKiB);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  for (const std::vector<double>& samples : seconds)
    result.medians.push_back(timing::Median(samples));
  const double ours = result.medians[0];
  const double peakMB = static_cast<double>(result.peakKiB) / 1024;
  std::printf("  median %-35s %7.3f s   cpu %.3f s   peak memory %.1f MB", tools[0].name.c_str(),
              ours, timing::Median(cpu[0]), peakMB);
  if (peakTargetKiB > 0) {
    const bool met = result.peakKiB < peakTargetKiB;
    std::printf(" (target < %ld MB: %s)", peakTargetKiB / 1024, Verdict(met));
    char figure[32];
    std::snprintf(figure, sizeof(figure), "%.1f MB", peakMB);
    gRows.push_back({title + ", peak memory", ours, "", 0, figure,
                     "< " + std::to_string(peakTargetKiB / 1024) + " MB", met});
  }
  std::printf("\n");
  for (size_t t = 1; t < tools.size(); ++t) {
    const Tool& tool = tools[t];
    const double median = result.medians[t];
    std::printf("  median %-35s %7.3f s", tool.name.c_str(), median);
    if (!cpu[t].empty()) std::printf("   cpu %.3f s", timing::Median(cpu[t]));
    char figure[32];
    char target[32] = "";
    bool met = true;
    if (tool.role == Tool::kLimit) {
      const double share = median / ours;
      std::snprintf(figure, sizeof(figure), "%.0f%% of limit", share * 100);
      std::printf("   game-update reaches %.0f%% of this limit", share * 100);
      if (tool.target > 0) {
        met = share >= tool.target;
        std::snprintf(target, sizeof(target), ">= %.0f%%", tool.target * 100);
      }
    } else {
      const double ratio = ours / median;
      std::snprintf(figure, sizeof(figure), "%.2fx", ratio);
      std::printf("   game-update / this %.2fx", ratio);
      if (tool.target > 0) {
        met = ratio <= tool.target;
        std::snprintf(target, sizeof(target), "<= %.2fx", tool.target);
      }
    }
    if (target[0] != '\0') std::printf(" (target %s: %s)", target, Verdict(met));
    std::printf("\n");
    gRows.push_back({title, ours, tool.name, median, figure, target, met});
  }
  if (tools.size() == 1) gRows.push_back({title, ours, "", 0, "", "", true});
  result.ok = true;
  return result;
}

void PrintRows() {
  std::printf("\n%-26s %8s  %-36s %8s  %-14s %-9s %s\n", "case", "ours s", "anchor", "anchor s",
              "figure", "target", "");
  for (const Row& row : gRows) {
    std::printf("%-26s %8.3f  %-36s ", row.what.c_str(), row.ours, row.anchor.c_str());
    if (row.anchorSeconds > 0) {
      std::printf("%8.3f", row.anchorSeconds);
    } else {
      std::printf("%8s", "");
    }
    std::printf("  %-14s %-9s %s\n", row.figure.c_str(), row.target.c_str(),
                row.target.empty() ? "" : Verdict(row.met));
  }
}

// One published game on the loopback nginx, with its installed 1.0 and the tools' lists.
class Bench {
 public:
  Bench(const Options& options, const fs::path& work)
      : mOptions(options),
        mWork(work),
        mWww(work / "www"),
        mTarget(work / "target"),
        mInstalled(work / "installed") {}

  // Publishes files totalling megabytes MiB, starts nginx and installs 1.0 (untimed).
  bool Set(int files, uint64_t megabytes);
  void Stop() { mNginx.Stop(); }

  bool Fresh(int runs, CaseResult* result = nullptr);
  bool Bare(int runs);
  bool Update(int runs);
  bool Current(int runs);
  bool Repair(int runs, CaseResult* result = nullptr);

  const PublishedGame& published() const { return mPublished; }

 private:
  std::string ours(const fs::path& folder, const char* extra = "",
                   const std::string& program = GAME_UPDATE_PROGRAM) const {
    return timing::Quoted(program) + " --root " + timing::Quoted(mRoot) + " --game-folder " +
           timing::Quoted(folder.string()) + extra + " > /dev/null";
  }
  // The baseline build doing what tools[0] does, when one is given.
  void addBaseline(std::vector<Tool>* tools, const char* extra = "") const {
    if (mOptions.baseline.empty()) return;
    const Tool& first = tools->front();
    tools->push_back({"baseline game-update", first.prepare,
                      ours(mTarget, extra, mOptions.baseline), first.check, Tool::kAnchor});
  }
  std::string curlSums(const ToolLists& lists) const;
  std::string fiveCurlsSixSums(const ToolLists& lists) const;
  std::string aria2(const ToolLists& lists) const;
  void emptyTarget() const {
    fs::remove_all(mTarget);
    fs::create_directories(mTarget);
  }
  std::function<bool()> installedAt(const char* version) const {
    return [this, version] {
      return ReadText(mTarget / "VersionFile" / "VersionNum.bin") == version &&
             Complete(mTarget, version[0] == '1' ? mPublished.v1 : mPublished.v2);
    };
  }
  static std::string detail(uint64_t bytes, size_t files);

  const Options& mOptions;
  fs::path mWork;
  fs::path mWww;
  fs::path mTarget;
  fs::path mInstalled;
  NginxServer mNginx;
  std::string mRoot;
  PublishedGame mPublished;
  ToolLists mAll;
  ToolLists mChanged;
};

bool Bench::Set(int files, uint64_t megabytes) {
  mNginx.Stop();
  for (const fs::path& folder :
       {mWww, mTarget, mInstalled, mWork / "lists-all", mWork / "lists-changed", mWork / "limit"}) {
    fs::remove_all(folder);
  }
  std::printf("publishing %d files, %llu MiB...\n", files,
              static_cast<unsigned long long>(megabytes));
  std::fflush(stdout);
  mPublished = PublishGame(mWww, files, megabytes << 20);
  if (!mNginx.Start(mWww, mWork / "nginx")) return false;
  mRoot = mNginx.Url() + "/res";
  mAll = WriteToolLists(mPublished.v1, mRoot, mWork / "lists-all");
  mChanged = WriteToolLists(mPublished.changed, mRoot, mWork / "lists-changed");
  WarmCache(mWww);
  PublishVersion(mWww, "1.0");
  if (!timing::RunShell(ours(mInstalled)).ok ||
      ReadText(mInstalled / "VersionFile" / "VersionNum.bin") != "1.0") {
    std::fprintf(stderr, "%s: the first install failed\n", kProgram);
    return false;
  }
  WarmCache(mInstalled);
  return true;
}

std::string Bench::curlSums(const ToolLists& lists) const {
  return "cd " + timing::Quoted(mTarget.string()) +
         " && curl --parallel --parallel-max 5 --create-dirs --fail --silent --show-error "
         "--no-progress-meter -K " +
         timing::Quoted(lists.curl.string()) + " && md5sum -c --quiet " +
         timing::Quoted(lists.sums.string());
}

std::string Bench::fiveCurlsSixSums(const ToolLists& lists) const {
  std::vector<std::string> curls;
  for (const fs::path& list : lists.curlParts) {
    curls.push_back("curl --create-dirs --fail --silent --show-error -K " +
                    timing::Quoted(list.string()));
  }
  std::vector<std::string> sums;
  for (const fs::path& list : lists.sumParts) {
    sums.push_back("md5sum -c --quiet " + timing::Quoted(list.string()));
  }
  return "cd " + timing::Quoted(mTarget.string()) + " && { " + AtOnce(curls) + "; } && { " +
         AtOnce(sums) + "; }";
}

std::string Bench::aria2(const ToolLists& lists) const {
  return "aria2c -j5 -x1 --file-allocation=none --console-log-level=warn "
         "--summary-interval=0 --download-result=hide -q -i " +
         timing::Quoted(lists.aria2.string()) + " -d " + timing::Quoted(mTarget.string());
}

std::string Bench::detail(uint64_t bytes, size_t files) {
  char text[80];
  std::snprintf(text, sizeof(text), " (%zu files, %.1f MB)", files,
                static_cast<double>(bytes) / 1e6);
  return text;
}

bool Bench::Fresh(int runs, CaseResult* result) {
  PublishVersion(mWww, "1.0");
  auto whole = [this] { return Complete(mTarget, mPublished.v1); };
  auto empty = [this] { emptyTarget(); };
  std::vector<Tool> tools = {
      {"game-update", empty, ours(mTarget), installedAt("1.0"), Tool::kOurs},
      {"curl -Z 5 + md5sum -c", empty, curlSums(mAll), whole, Tool::kAnchor, 0.25},
      {"5 x curl, then 6 x md5sum -c", empty, fiveCurlsSixSums(mAll), whole, Tool::kAnchor, 0.8},
      {"limit: 5 workers receive+hash+write", [] {}, "", [] { return true; }, Tool::kLimit, 0.6,
       [this] { return TimeWorkerLimit(mAll.parts, mRoot, mWork / "limit"); }}};
  if (mOptions.aria2) tools.push_back({"aria2c -j5 (MD5)", empty, aria2(mAll), whole});
  addBaseline(&tools);
  const CaseResult outcome =
      RunCase("fresh install", detail(mPublished.bytes, mPublished.v1.size()), tools, runs,
              mPublished.bytes, kPeakTargetKiB);
  fs::remove_all(mWork / "limit");
  if (result != nullptr) *result = outcome;
  return outcome.ok;
}

bool Bench::Bare(int runs) {
  PublishVersion(mWww, "1.0");
  const fs::path list = ExperienceList(mWww);
  const fs::path aside = list.string() + ".aside";
  fs::rename(list, aside);
  std::vector<Tool> tools = {
      {"game-update", [this] { emptyTarget(); }, ours(mTarget), installedAt("1.0"), Tool::kOurs}};
  addBaseline(&tools);
  const bool ok = RunCase("bare install",
                          ", no experience list: its specified retries, then the install" +
                              detail(mPublished.bytes, mPublished.v1.size()),
                          tools, runs, mPublished.bytes)
                      .ok;
  fs::rename(aside, list);
  return ok;
}

bool Bench::Update(int runs) {
  PublishVersion(mWww, "2.0");
  auto whole = [this] { return Complete(mTarget, mPublished.changed); };
  auto empty = [this] { emptyTarget(); };
  std::vector<Tool> tools = {
      {"game-update", [this] { LinkInstalled(mInstalled, mTarget); }, ours(mTarget),
       installedAt("2.0"), Tool::kOurs},
      {"curl -Z 5 + md5sum -c", empty, curlSums(mChanged), whole, Tool::kAnchor, 1.0}};
  if (mOptions.aria2) tools.push_back({"aria2c -j5 (MD5)", empty, aria2(mChanged), whole});
  addBaseline(&tools);
  return RunCase("1% changed", detail(mPublished.changedBytes, mPublished.changed.size()), tools,
                 runs, mPublished.changedBytes)
      .ok;
}

bool Bench::Current(int runs) {
  PublishVersion(mWww, "1.0");
  const std::string version = mRoot + "/ver/version.txt?_tm=1";
  std::vector<Tool> tools = {
      {"game-update", [this] { LinkInstalled(mInstalled, mTarget); }, ours(mTarget),
       installedAt("1.0"), Tool::kOurs},
      {"one curl of the version text", [] {},
       "curl --fail --silent --show-error -o /dev/null " + timing::Quoted(version),
       [] { return true; }, Tool::kAnchor, 1.0}};
  addBaseline(&tools);
  return RunCase("up to date", "", tools, runs, 0).ok;
}

bool Bench::Repair(int runs, CaseResult* result) {
  PublishVersion(mWww, "1.0");
  std::vector<std::string> sums;
  for (const fs::path& list : mAll.sumParts) {
    sums.push_back("md5sum -c --quiet " + timing::Quoted(list.string()));
  }
  const std::string inInstalled = "cd " + timing::Quoted(mInstalled.string()) + " && ";
  std::vector<Tool> tools = {
      {"game-update --repair", [this] { LinkInstalled(mInstalled, mTarget); },
       ours(mTarget, " --repair"), installedAt("1.0"), Tool::kOurs},
      {"md5sum -c", [] {}, inInstalled + "md5sum -c --quiet " + timing::Quoted(mAll.sums.string()),
       [] { return true; }, Tool::kAnchor, 0.3},
      {"6 x md5sum -c at once", [] {}, inInstalled + "{ " + AtOnce(sums) + "; }",
       [] { return true; }, Tool::kAnchor, 1.0}};
  addBaseline(&tools, " --repair");
  const CaseResult outcome =
      RunCase("repair", " of an intact tree" + detail(mPublished.bytes, mPublished.v1.size()),
              tools, runs, mPublished.bytes);
  if (result != nullptr) *result = outcome;
  return outcome.ok;
}

// The fresh install and the repair at growing file counts and sizes: game-update's seconds
// per 1,000 files and per GB beside the same figure of its anchor, whose cost is linear.
bool Scale(Bench& bench, const Options& options) {
  struct Point {
    int files;
    uint64_t megabytes;
  };
  const Point points[] = {{300, options.megabytes},
                          {3000, options.megabytes},
                          {30000, options.megabytes},
                          {options.files, 512},
                          {options.files, 5120}};
  struct Line {
    Point point;
    double fresh, limit, repair, sums;
    long peakKiB;
  };
  std::vector<Line> lines;
  for (const Point& point : points) {
    if (!bench.Set(point.files, point.megabytes)) return false;
    CaseResult fresh;
    CaseResult repair;
    if (!bench.Fresh(options.runs, &fresh) || !bench.Repair(options.runs, &repair)) return false;
    lines.push_back({point, fresh.medians[0], fresh.medians[3], repair.medians[0],
                     repair.medians[2], fresh.peakKiB});
  }
  std::printf("\nscale: game-update against its anchors (the same ratio at every size: linear)\n");
  std::printf("%7s %6s | %9s %9s %10s %8s %8s | %9s %9s %10s %8s\n", "files", "MiB", "fresh s",
              "ms/1000f", "s/GB", "limit", "peak MB", "repair s", "ms/1000f", "s/GB", "/6xmd5");
  for (const Line& line : lines) {
    const double thousands = line.point.files / 1000.0;
    const double gb = static_cast<double>(line.point.megabytes << 20) / 1e9;
    std::printf("%7d %6llu | %9.3f %9.1f %10.3f %7.0f%% %8.1f | %9.3f %9.1f %10.3f %7.2fx\n",
                line.point.files, static_cast<unsigned long long>(line.point.megabytes), line.fresh,
                line.fresh * 1000 / thousands, line.fresh / gb, line.limit / line.fresh * 100,
                static_cast<double>(line.peakKiB) / 1024, line.repair,
                line.repair * 1000 / thousands, line.repair / gb, line.repair / line.sums);
  }
  return true;
}

void PrintHelp() {
  std::printf(
      "usage: %s [--files N] [--megabytes M] [--runs R] [--cores LIST] [--cases LIST]\n"
      "          [--aria2] [--scale] [--baseline PROGRAM] [--work DIR] [--keep]\n"
      "Publishes N incompressible files of M MiB in all on a loopback nginx and times,\n"
      "alternated and pinned to the same cores, game-update against the common tools:\n"
      "  fresh    a fresh install against curl --parallel-max 5 + md5sum -c, five curl\n"
      "           processes then md5sum -c six at once, and the limit of five workers\n"
      "           (five pipelines curl | tee | md5sum at once); game-update's peak memory\n"
      "  bare     a fresh install with no experience list published\n"
      "  update   an update of 1%% of the files against curl + md5sum -c of those files\n"
      "  current  an up-to-date check against one curl of the version text\n"
      "  repair   a repair of an intact tree against md5sum -c, and six at once\n"
      "Prints each run, the medians, the ratios with their targets, and a closing table.\n"
      "  --files N      number of files (default 3,000)\n"
      "  --megabytes M  their total size in MiB (default 1,536)\n"
      "  --runs R       runs per tool and case (default 5)\n"
      "  --cores LIST   cores every command and nginx run on, as taskset names them\n"
      "                 (default: the first six this program may use)\n"
      "  --cases LIST   comma-separated cases of the list above (default: all)\n"
      "  --aria2        aria2c -j5 with MD5 checks joins the fresh install and the update\n"
      "  --scale        instead of the cases: the fresh install and the repair at 300, 3,000\n"
      "                 and 30,000 files of M MiB and at 512 and 5,120 MiB of N files,\n"
      "                 with their cost per 1,000 files and per GB\n"
      "  --baseline PROGRAM  another game-update build that joins every case, alternated\n"
      "                 with this one (its ratio is this build's time over its time)\n"
      "  --work DIR     folder in which the work folder is made (default: the\n"
      "                 temporary folder)\n"
      "  --keep         keep the work folder (published tree, installed game, lists)\n",
      kProgram);
}

// False after a message when an option or its value is wrong.
bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--aria2" || name == "--scale" || name == "--keep") {
      (name == "--aria2"   ? options->aria2
       : name == "--scale" ? options->scale
                           : options->keep) = true;
      continue;
    }
    if (name != "--files" && name != "--megabytes" && name != "--runs" && name != "--work" &&
        name != "--cores" && name != "--cases" && name != "--baseline") {
      std::fprintf(stderr, "%s: unknown option \"%s\" (see --help)\n", kProgram, name.c_str());
      return false;
    }
    const char* value = i + 1 < argc ? argv[++i] : nullptr;
    if (value == nullptr) {
      std::fprintf(stderr, "%s: %s needs a value\n", kProgram, name.c_str());
      return false;
    }
    unsigned long long number = 0;
    if (name == "--work") {
      options->parent = value;
    } else if (name == "--baseline") {
      options->baseline = value;
    } else if (name == "--cores") {
      if (!timing::ParseCores(value, &options->cores)) {
        std::fprintf(stderr, "%s: --cores takes a list such as 0-5 or 0,2,4, not \"%s\"\n",
                     kProgram, value);
        return false;
      }
    } else if (name == "--cases") {
      options->cases.clear();
      std::string list = value;
      for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string one = list.substr(at, end - at);
        if (std::find(std::begin(kAllCases), std::end(kAllCases), one) == std::end(kAllCases)) {
          std::fprintf(stderr, "%s: unknown case \"%s\" (see --help)\n", kProgram, one.c_str());
          return false;
        }
        options->cases.insert(one);
        at = end + 1;
      }
    } else if (name == "--files") {
      if (!timing::ParseNumber(kProgram, "--files", value, 1, 1000000, &number)) return false;
      options->files = static_cast<int>(number);
    } else if (name == "--megabytes") {
      if (!timing::ParseNumber(kProgram, "--megabytes", value, 1, 1 << 20, &number)) return false;
      options->megabytes = number;
    } else {
      if (!timing::ParseNumber(kProgram, "--runs", value, 1, 1000, &number)) return false;
      options->runs = static_cast<int>(number);
    }
  }
  return true;
}

// What every start of game-update pays for: the shared libraries it loads, and whether the
// window toolkit's drawing libraries are among them (an up-to-date check is mostly its start).
void PrintLibraries() {
  const std::string command = "ldd " + timing::Quoted(GAME_UPDATE_PROGRAM);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return;
  int count = 0;
  std::string drawing;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    ++count;
    for (const char* name :
         {"libcairo", "libgtk", "libgdk", "libX11", "libfontconfig", "libglib"}) {
      if (std::strstr(line, name) != nullptr) drawing += std::string(" ") + name;
    }
  }
  ::pclose(pipe);
  std::printf("game-update loads %d shared libraries; drawing libraries among them:%s\n", count,
              drawing.empty() ? " none" : drawing.c_str());
}

void PrintLoad(const char* when) {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) {
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (timing::AsksForHelp(argc, argv)) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (!Parse(argc, argv, &options)) return 2;
  if (options.cores.empty()) {
    options.cores = timing::UsableCores();
    if (options.cores.size() > 6) options.cores.resize(6);
  }
  if (!timing::PinToCores(kProgram, options.cores)) return 1;
  std::printf("cores %s (of %u on this machine)\n", timing::CoresText(options.cores).c_str(),
              std::thread::hardware_concurrency());
  PrintLoad("at the start");
  PrintLibraries();
  timing::WorkFolder work(kProgram, options.parent);
  if (!work.ok()) return 1;
  if (options.keep) work.Keep();
  Bench bench(options, work.path());
  bool ok = true;
  if (options.scale) {
    ok = Scale(bench, options);
  } else {
    ok = bench.Set(options.files, options.megabytes);
    const int runs = options.runs;
    auto wanted = [&](const char* name) { return ok && options.cases.count(name) != 0; };
    if (wanted("fresh")) ok = bench.Fresh(runs);
    if (wanted("bare")) ok = bench.Bare(runs);
    if (wanted("update")) ok = bench.Update(runs);
    if (wanted("current")) ok = bench.Current(runs);
    if (wanted("repair")) ok = bench.Repair(runs);
    if (ok) {
      const PublishedGame& published = bench.published();
      std::printf("\n%zu files, %.1f MB; %zu changed (%.1f MB)\n", published.v1.size(),
                  static_cast<double>(published.bytes) / 1e6, published.changed.size(),
                  static_cast<double>(published.changedBytes) / 1e6);
    }
  }
  bench.Stop();
  PrintRows();
  PrintLoad("at the end");
  if (options.keep) std::printf("work folder kept: %s\n", work.path().c_str());
  return ok ? 0 : 1;
}
