// Saving and loading a combined job of 999 pages (nine jobs of 111 pages;
// each job a page-list and a settings file, each page a settings file and
// the page file of a record corpus sample) as a ".zcj" archive, against
// gcab packing the same files (`gcab -c -z`) and unpacking them
// (`gcab -x`). Both sides are timed in alternating rounds; the medians and
// the ratios gcab / ours are printed (above 1: ours is faster). Our load
// does more than gcab: it checks every name before it writes anything, makes
// a new preview for every page (here without a job-control module, so each
// stops after the transform) and builds the tree; both sides remove the
// last round's files in their timed part.
//
//   zvbench_arrange_archive [--loads N | --rounds N] [ROOT]   (a scratch folder; default ./arrange-archive-bench-root)
//
// --loads N runs only our load, N times after one save, and prints its
// median (for a profiler: nothing else runs in between). --rounds N times
// N alternating rounds of each side instead of 5.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  auto add = [&](const std::string& name, std::string bytes, int number) {
    // Every file its own: its number in its first bytes past the heads.
    for (size_t i = 0; i < 4 && 40 + i < bytes.size(); ++i) bytes[40 + i] = char(number >> (8 * i));
    WriteAll(cmb / name, bytes);
    order.push_back(name);
  };
  int number = 0;
  for (int j = 1; j <= kJobs; ++j) {
    const std::string js = std::to_string(j);
    JobSettings s;
    s.documentName = u"Job " + zv::MbToU16(js);
    s.pageCount = kPagesPerJob;
    s.resolution = 600;
    s.paperSize = 9;
    JobFileNames jn{zv::MbToU16("L" + js + ".tmp"), zv::MbToU16("S" + js + ".tmp"), u""};
    add("S" + js + ".tmp", settings, ++number);
    add("L" + js + ".tmp", std::string(kPagesPerJob * 16, '\x01'), ++number);
    auto* job = new CJobData(&s, &jn);
    for (int p = 1; p <= kPagesPerJob; ++p) {
      const std::string ps = js + "_" + std::to_string(p);
      JobSettings pss = s;
      pss.pageCount = 0;
      pss.pageNumber = p;
      JobFileNames pn{zv::MbToU16("S" + ps + ".tmp"), zv::MbToU16("P" + ps + ".tmp"), u""};
      job->AppendPage(&pss, &pn);
      add("S" + ps + ".tmp", settings, ++number);
      add("P" + ps + ".tmp", page, ++number);
    }
    doc.GetCombinedJob()->InsertNode(kJobNode, job, 0, true);
  }
  order.push_back("treeElement.tmp");
  ShowCombinedJobTree(&tree, doc.GetCombinedJob());
  const fs::path archives = root / "c" / "Archives";
  fs::create_directories(archives);

  // gcab's files: the same node files and lists, flat in one folder.
  if (!doc.SaveCombinedJobArchive(u"C:\\Archives", u"bench.zcj", &tree, nullptr)) {
    std::fprintf(stderr, "the save failed\n");
    return 1;
  }
  if (loadsOnly) {
    std::vector<double> loads;
    for (int r = 0; r < loadsOnly; ++r)
      loads.push_back(zvbench::TimeOnce([&] {
        doc.LoadCombinedJobArchive(u"C:\\Archives", u"bench.zcj", &tree, nullptr);
        ShowCombinedJobTree(&tree, doc.GetCombinedJob());
      }));
    if (COrleskDoc::CountPages(doc.GetCombinedJob()) != kJobs * kPagesPerJob) {
      std::fprintf(stderr, "the load did not bring back %d pages\n", kJobs * kPagesPerJob);
      return 1;
    }
    std::printf("combined-job archive, %d pages: our load alone, median of %d: %.1f ms%s\n", kJobs * kPagesPerJob,
                loadsOnly, zvbench::Median(loads), zvbench::CpuTime() ? " (processor time)" : "");
    DestroyWindow(window);
    return 0;
  }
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

  std::vector<double> saveOurs, saveGcab, loadOurs, loadGcab;
  for (int r = 0; r < rounds; ++r) {
    auto ourSave = [&] { doc.SaveCombinedJobArchive(u"C:\\Archives", u"bench.zcj", &tree, nullptr); };
    auto gcabSave = [&] { std::system(cmd.c_str()); };
    auto ourLoad = [&] {
      doc.LoadCombinedJobArchive(u"C:\\Archives", u"bench.zcj", &tree, nullptr);
      ShowCombinedJobTree(&tree, doc.GetCombinedJob());
    };
    auto gcabLoad = [&] {
      fs::remove_all(out);
      fs::create_directories(out);
      std::system(("gcab -x -C " + Quote(out) + " " + Quote(root / "gcab.cab") + " >/dev/null 2>&1").c_str());
    };
    if (r % 2 == 0) {
      saveOurs.push_back(zvbench::TimeOnce(ourSave));
      saveGcab.push_back(zvbench::TimeOnceWithChildren(gcabSave));
      loadOurs.push_back(zvbench::TimeOnce(ourLoad));
      loadGcab.push_back(zvbench::TimeOnceWithChildren(gcabLoad));
    } else {
      saveGcab.push_back(zvbench::TimeOnceWithChildren(gcabSave));
      saveOurs.push_back(zvbench::TimeOnce(ourSave));
      loadGcab.push_back(zvbench::TimeOnceWithChildren(gcabLoad));
      loadOurs.push_back(zvbench::TimeOnce(ourLoad));
    }
  }
  if (COrleskDoc::CountPages(doc.GetCombinedJob()) != kJobs * kPagesPerJob) {
    std::fprintf(stderr, "the load did not bring back %d pages\n", kJobs * kPagesPerJob);
    return 1;
  }
  const double so = zvbench::Median(saveOurs), sg = zvbench::Median(saveGcab);
  const double lo = zvbench::Median(loadOurs), lg = zvbench::Median(loadGcab);
  std::printf("combined-job archive, %d pages, %zu files, medians of %d rounds%s\n", kJobs * kPagesPerJob,
              order.size(), rounds, zvbench::CpuTime() ? " (processor time)" : "");
  std::printf("  save: ours %8.1f ms   gcab -c -z %8.1f ms   ratio gcab/ours %.2f\n", so, sg, sg / so);
  std::printf("  load: ours %8.1f ms   gcab -x    %8.1f ms   ratio gcab/ours %.2f\n", lo, lg, lg / lo);
  DestroyWindow(window);
  return 0;
}
