// Saving and loading a combined job of 999 pages (nine jobs of 111 pages;
// each job a page-list and a settings file, each page a settings file and
// the page file of a record corpus sample) as a ".zcj" archive, against
// gcab packing the same files (`gcab -c -z`) and unpacking them
// (`gcab -x`). Both sides are timed in alternating rounds; the medians and
// the ratios gcab / ours are printed (above 1: ours is faster), of the
// processor time (every thread of this process and the child processes it
// waited for) and of the wall time. Our load does more than gcab: it checks
// every name before it writes anything, makes a new preview for every page
// (here without a job-control module, so each stops after the transform)
// and builds the tree; both sides remove the last round's files in their
// timed part. Our load is timed twice: over the job saved (CMB_FOLDER holds
// the files of the same names, as when the saved or the quick archive is
// opened again) and over another job of the same size whose files have other
// names (every file made anew and every old one removed).
//
//   zvbench_arrange_archive [--loads N | --rounds N] [ROOT]   (a scratch folder; default ./arrange-archive-bench-root)
//
// --loads N runs only our load over the job saved, N times after one save,
// and prints its median (for a profiler: nothing else runs in between).
// --rounds N times N alternating rounds of each side instead of 5.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <string>
#include <vector>

#include "arrange/app/document_view.h"
#include "arrange/app/orlesk_doc.h"
#include "bench/common/timing.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/window.h"
#include "spool/job_store.h"

namespace {

namespace fs = std::filesystem;
using namespace zv::arr;

constexpr int kJobs = 9, kPagesPerJob = 111;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// One timed call: the wall clock, and the processor time of every thread
// of this process together with that of the child processes waited for
// meanwhile, in milliseconds.
struct Times {
  double wall = 0, cpu = 0;
};
double ClockMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
template <class F>
Times Measure(F&& f) {
  const double w0 = ClockMs(CLOCK_MONOTONIC), c0 = ClockMs(CLOCK_PROCESS_CPUTIME_ID) + zvbench::ChildrenMs();
  f();
  return {ClockMs(CLOCK_MONOTONIC) - w0, ClockMs(CLOCK_PROCESS_CPUTIME_ID) + zvbench::ChildrenMs() - c0};
}
struct Series {
  std::vector<double> wall, cpu;
  void Add(const Times& t) {
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
  }
};
void PrintLine(const char* what, const char* peer, const Series& ours, const Series& theirs) {
  const double ow = zvbench::Median(ours.wall), tw = zvbench::Median(theirs.wall);
  const double oc = zvbench::Median(ours.cpu), tc = zvbench::Median(theirs.cpu);
  std::printf("  %-30s processor: ours %7.1f ms  %-10s %7.1f ms  ratio %.2f   wall: ours %7.1f ms  gcab %7.1f ms  ratio %.2f\n",
              what, oc, peer, tc, tc / oc, ow, tw, tw / ow);
}

}  // namespace

int main(int argc, char** argv) {
  int loadsOnly = 0, rounds = 5;
  if (argc > 2 && (std::string(argv[1]) == "--loads" || std::string(argv[1]) == "--rounds")) {
    const bool loads = std::string(argv[1]) == "--loads";
    const int count = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
    if (count < 1) {
      std::fprintf(stderr, "%s wants a count of at least 1\n", loads ? "--loads" : "--rounds");
      return 2;
    }
    (loads ? loadsOnly : rounds) = count;
  }
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "arrange-archive-bench-root";
  fs::remove_all(root);
  fs::create_directories(root);
  ::setenv("ZV_ROOT", root.c_str(), 1);
  zv::spl::JobStore store;
  if (!zv::spl::SplOpenJobStore(store, "Bench", 5, "bench")) {
    std::fprintf(stderr, "no store\n");
    return 1;
  }
  ArrangerContext ctx;
  ctx.store = &store;
  ctx.key = u"Bench Driver";
  ctx.duplexCapable = 1;
  COrleskDoc doc(ctx, nullptr);
  doc.OnNewDocument();
  HWND window = zv::CreateTestWindow(nullptr, 300, 300, 0);
  HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, window,
                           reinterpret_cast<HMENU>(uintptr_t(kJobListTreeId)), nullptr, nullptr);
  CMultiTree tree;
  tree.Attach(h);

  const fs::path work = zv::MapPath(std::u16string_view(doc.WorkFolderPath()));
  const fs::path cmb = work / "CMB_FOLDER";
  fs::create_directories(cmb);
  const std::string page = ReadAll(fs::path(ZV_BENCH_CORPUS) / "arrange_records" / "dense_90");
  const std::string settings = ReadAll(fs::path(ZV_BENCH_CORPUS) / "arrange_records" / "passthrough_settings");
  if (page.empty() || settings.empty()) {
    std::fprintf(stderr, "the record corpus samples are missing\n");
    return 1;
  }
  // The node files in the archive's order, for gcab's side.
  std::vector<std::string> order = {"attestation.tmp"};
  // The combined job, its files named with the prefix.
  auto build = [&](const std::string& prefix) {
    order.resize(1);
    int number = 0;
    auto add = [&](const std::string& name, std::string bytes) {
      // Every file its own: its number in its first bytes past the heads.
      ++number;
      for (size_t i = 0; i < 4 && 40 + i < bytes.size(); ++i) bytes[40 + i] = char(number >> (8 * i));
      WriteAll(cmb / name, bytes);
      order.push_back(name);
    };
    for (int j = 1; j <= kJobs; ++j) {
      const std::string js = std::to_string(j);
      JobSettings s;
      s.documentName = u"Job " + zv::MbToU16(js);
      s.pageCount = kPagesPerJob;
      s.resolution = 600;
      s.paperSize = 9;
      JobFileNames jn{zv::MbToU16(prefix + "L" + js + ".tmp"), zv::MbToU16(prefix + "S" + js + ".tmp"), u""};
      add(prefix + "S" + js + ".tmp", settings);
      add(prefix + "L" + js + ".tmp", std::string(kPagesPerJob * 16, '\x01'));
      auto* job = new CJobData(&s, &jn);
      for (int p = 1; p <= kPagesPerJob; ++p) {
        const std::string ps = js + "_" + std::to_string(p);
        JobSettings pss = s;
        pss.pageCount = 0;
        pss.pageNumber = p;
        JobFileNames pn{zv::MbToU16(prefix + "S" + ps + ".tmp"), zv::MbToU16(prefix + "P" + ps + ".tmp"), u""};
        job->AppendPage(&pss, &pn);
        add(prefix + "S" + ps + ".tmp", settings);
        add(prefix + "P" + ps + ".tmp", page);
      }
      doc.GetCombinedJob()->InsertNode(kJobNode, job, 0, true);
    }
    order.push_back("treeElement.tmp");
    ShowCombinedJobTree(&tree, doc.GetCombinedJob());
  };
  const fs::path archives = root / "c" / "Archives";
  fs::create_directories(archives);
  auto load = [&](const char16_t* name) {
    const bool ok = doc.LoadCombinedJobArchive(u"C:\\Archives", name, &tree, nullptr);
    ShowCombinedJobTree(&tree, doc.GetCombinedJob());
    return ok;
  };
  // The other job first (the same files under other names), then the job
  // saved and packed by both sides.
  build("X");
  const bool other = doc.SaveCombinedJobArchive(u"C:\\Archives", u"other.zcj", &tree, nullptr);
  doc.ClearWorkFolder(&tree);
  ShowCombinedJobTree(&tree, doc.GetCombinedJob());
  fs::create_directories(cmb);
  build("");
  if (!other || !doc.SaveCombinedJobArchive(u"C:\\Archives", u"bench.zcj", &tree, nullptr)) {
    std::fprintf(stderr, "the save failed\n");
    return 1;
  }
  auto pagesBack = [&] {
    if (COrleskDoc::CountPages(doc.GetCombinedJob()) == kJobs * kPagesPerJob) return true;
    std::fprintf(stderr, "the load did not bring back %d pages\n", kJobs * kPagesPerJob);
    return false;
  };
  if (loadsOnly) {
    Series loads;
    for (int r = 0; r < loadsOnly; ++r) loads.Add(Measure([&] { load(u"bench.zcj"); }));
    if (!pagesBack()) return 1;
    std::printf("combined-job archive, %d pages: our load over the job saved alone, median of %d: processor %.1f ms, "
                "wall %.1f ms\n",
                kJobs * kPagesPerJob, loadsOnly, zvbench::Median(loads.cpu), zvbench::Median(loads.wall));
    DestroyWindow(window);
    return 0;
  }
  // gcab's files: the same node files and lists, flat in one folder.
  const fs::path flat = root / "flat";
  std::string cmd = "cd " + Quote(flat) + " && gcab -c -z ../gcab.cab";
  fs::create_directories(flat);
  std::system(("cd " + Quote(flat) + " && gcab -x ../c/Archives/bench.zcj >/dev/null 2>&1").c_str());
  for (const std::string& n : order) cmd += " " + n;
  cmd += " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "gcab -c failed (is gcab installed?)\n");
    return 1;
  }
  const fs::path out = root / "gcab-out";

  Series saveOurs, saveGcab, loadSame, loadOther, loadGcab;
  auto ourSave = [&] { doc.SaveCombinedJobArchive(u"C:\\Archives", u"bench.zcj", &tree, nullptr); };
  auto gcabSave = [&] { std::system(cmd.c_str()); };
  // Over the job saved, then over the other job (whose load, untimed,
  // comes in between), so each round ends with the job saved open.
  auto ourLoads = [&] {
    loadSame.Add(Measure([&] { load(u"bench.zcj"); }));
    load(u"other.zcj");
    loadOther.Add(Measure([&] { load(u"bench.zcj"); }));
  };
  auto gcabLoad = [&] {
    fs::remove_all(out);
    fs::create_directories(out);
    std::system(("gcab -x -C " + Quote(out) + " " + Quote(root / "gcab.cab") + " >/dev/null 2>&1").c_str());
  };
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      saveOurs.Add(Measure(ourSave));
      saveGcab.Add(Measure(gcabSave));
      ourLoads();
      loadGcab.Add(Measure(gcabLoad));
    } else {
      saveGcab.Add(Measure(gcabSave));
      saveOurs.Add(Measure(ourSave));
      loadGcab.Add(Measure(gcabLoad));
      ourLoads();
    }
  }
  if (!pagesBack()) return 1;
  std::printf("combined-job archive, %d pages, %zu files, medians of %d rounds, ratios gcab / ours\n",
              kJobs * kPagesPerJob, order.size(), rounds);
  PrintLine("save:", "gcab -c -z", saveOurs, saveGcab);
  PrintLine("load over the job saved:", "gcab -x", loadSame, loadGcab);
  PrintLine("load over another job:", "gcab -x", loadOther, loadGcab);
  DestroyWindow(window);
  return 0;
}
