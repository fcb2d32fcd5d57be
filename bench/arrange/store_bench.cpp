// One intake pass of the job arranger over a store job of 999 pages: every
// call the pass makes (page 1's summary and settings name, the page list, the
// store-list entry, the page count, the document name, and per page its
// summary, settings name and page file; each call under the store lock)
// against the floor of reading each of the job's files once with plain reads
// (store list, job file, page list, the page files, the settings file and
// "ZVMIJob.TMP"). Prints both times and their ratio.
//
//   zvbench_arrange_store [ROOT]   (a scratch folder; default ./arrange-bench-root)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "arrange/engine/store_jobs.h"
#include "arrange/engine/store_reader.h"
#include "platform/base/files.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "spool/job_store.h"

namespace {

namespace ph = zv::spoolstream::pagehead;
namespace jsr = zv::spoolstream::jsr;
using Clock = std::chrono::steady_clock;
constexpr int kPages = 999;

std::string Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "\\" + name;
  std::FILE* f = std::fopen(zv::MapPath(std::string_view(path)).c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

size_t PlainRead(const std::string& windowsPath) {
  int fd = ::open(zv::MapPath(std::string_view(windowsPath)).c_str(), O_RDONLY);
  if (fd < 0) return 0;
  static std::vector<char> buf(1 << 16);
  size_t total = 0;
  for (ssize_t r; (r = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<size_t>(r);
  ::close(fd);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : (std::filesystem::current_path() / "arrange-bench-root").string();
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ::setenv("ZV_ROOT", root.c_str(), 1);
  zv::spl::JobStore s;
  if (!zv::spl::SplOpenJobStore(s, "Bench", 5, "bench")) {
    std::fprintf(stderr, "cannot open the store\n");
    return 1;
  }
  // The job as the hook leaves it.
  std::vector<uint8_t> settings(20 + jsr::kSize, 0);
  std::memcpy(settings.data(), ph::kSignature, ph::kSignatureSize);
  settings[16] = 0x11;
  zv::le::put16(settings.data(), 20 + jsr::kPaperCode, 9);
  zv::le::put16(settings.data(), 20 + jsr::kOrientation, 1);
  Write(s.jobCombine, "RSN0001.tmp", settings);
  std::vector<std::string> files = {s.tagFile, s.jobCombine + "\\RSN0001.tmp", s.jobCombine + "\\ZVMIJob.TMP"};
  std::string pageList = "RSN0002.tmp";
  for (int p = 0; p < kPages; ++p) {
    std::vector<uint8_t> page(ph::kSize + 64, 0);
    std::memcpy(page.data(), ph::kSignature, ph::kSignatureSize);
    std::memcpy(page.data() + ph::kSettingsFile, "RSN0001.tmp", 11);
    char name[16];
    std::snprintf(name, sizeof name, "RSN%04X.tmp", 0x100 + p);
    files.push_back(Write(s.jobCombine, name, page));
    zv::spl::AppendListEntry(s.jobCombine + "\\" + pageList, name, false);
  }
  files.push_back(s.jobCombine + "\\" + pageList);
  const std::string jobFile = "ZVMITagFile_1_0.TMP";
  zv::spl::AppendListEntry(s.storeFolder + "\\" + jobFile, pageList, true);
  files.push_back(s.storeFolder + "\\" + jobFile);
  zv::spl::SplHandOverJob(s, jobFile);
  zv::spl::SplAppendJobListRecord(s, jobFile.c_str(), jobFile.size(), u"bench", 5);

  const int rounds = 5;
  double floorBest = 1e30, passBest = 1e30;
  for (int round = 0; round < rounds; ++round) {
    auto t0 = Clock::now();
    size_t bytes = 0;
    for (const std::string& f : files) bytes += PlainRead(f);
    auto t1 = Clock::now();
    zv::arr::StoreReader reader(s);
    reader.BeginPass();
    zv::arr::StoreJob job;
    const bool read = zv::arr::ReadStoreJob(reader, 1, &job);
    reader.EndPass();
    if (!read || job.pages.size() != kPages || !bytes) {
      std::fprintf(stderr, "the store job was not read whole (%zu pages)\n", job.pages.size());
      return 1;
    }
    auto t2 = Clock::now();
    floorBest = std::min(floorBest, std::chrono::duration<double, std::milli>(t1 - t0).count());
    passBest = std::min(passBest, std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  // What the store lock alone costs, as many times as the pass takes it.
  HANDLE mutex = zv::spl::OpenStoreMutex(s);
  auto t3 = Clock::now();
  for (int i = 0; i < 6 + 3 * kPages; ++i) zv::spl::StoreLock lock(mutex);
  CloseHandle(mutex);
  const double locks = std::chrono::duration<double, std::milli>(Clock::now() - t3).count();
  std::printf("999-page store job: plain reads %.2f ms, intake pass (%d locked calls) %.2f ms, ratio %.2f"
              " (the store lock alone %.2f ms)\n",
              floorBest, 6 + 3 * kPages, passBest, passBest / floorBest, locks);
  std::filesystem::remove_all(root);
  return 0;
}
