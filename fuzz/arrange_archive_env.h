// What both combined-job archive fuzz targets share: a store of their own
// under a scratch machine root, a document whose open combined job (a job of
// two pages and a page node, their files in CMB_FOLDER) is shown in a
// headless tree, and the checks after a load: a refused load shows one
// message and leaves the open job, CMB_FOLDER and the rest of the work
// folder as they were; an accepted one names only bare files of CMB_FOLDER.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "arrange/app/cj_archive.h"
#include "arrange/app/document_view.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/work_files.h"
#include "fuzz/fuzz_check.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/treeview.h"
#include "platform/window/window.h"
#include "spool/job_store.h"

namespace archive_fuzz {

namespace fs = std::filesystem;
using namespace zv::arr;
using fuzz_check::Require;

// Each load is judged by comparing two snapshots of the open job and the work folder. Reset builds
// a known job with its files and ends by storing a Snapshot in before_; LoadAndCheck runs one
// load, takes a second Snapshot and compares the two. The targets keep one Env for all their
// inputs, so every check has to leave that known state behind for the next one. kKey is the key in
// the document's context, and a well-formed archive has to carry the same text in its attestation
// file.
inline constexpr char16_t kKey[] = u"Fuzz Driver";

// A file that can't be opened reads as an empty string, not as an error.
inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Env {
 public:
  Env() {
    // A root set from outside is kept; otherwise it is set here, before the store is opened and
    // the paths are mapped.
    if (!std::getenv("ZV_ROOT")) ::setenv("ZV_ROOT", "arrange-archive-fuzz-root", 1);
    Require(zv::spl::SplOpenJobStore(store_, "Fuzz", 4, "fuzzer"), "the store opens");
    ctx_.store = &store_;
    ctx_.key = kKey;
    ctx_.duplexCapable = 1;
    doc_ = std::make_unique<COrleskDoc>(ctx_, nullptr);
    doc_->OnNewDocument();
    window_ = zv::CreateTestWindow(nullptr, 300, 300, 0);
    HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, window_,
                             reinterpret_cast<HMENU>(uintptr_t(kJobListTreeId)), nullptr, nullptr);
    tree_.Attach(h);
    work_ = zv::MapPath(std::u16string_view(doc_->WorkFolderPath()));
    cmb_ = work_ / "CMB_FOLDER";
    input_ = zv::MapPath(std::u16string_view(u"C:\\FuzzArchives"));
    fs::create_directories(input_);
    // Comes last because it uses the document, the attached tree and cmb_.
    Reset();
  }

  // The open combined job made anew, with its files.
  void Reset() {
    doc_->ClearWorkFolder(&tree_);
    while (COrleskData* n = doc_->GetCombinedJob()->GetFirstNode()) doc_->GetCombinedJob()->DeleteNode(n->GetKey());
    std::error_code ec;
    // With the error code, a folder that doesn't exist yet is no failure.
    fs::remove_all(cmb_, ec);
    fs::create_directories(cmb_, ec);
    JobSettings s;
    s.documentName = u"open job";
    s.pageCount = 2;
    JobFileNames jn{u"L1.tmp", u"S1.tmp", u""};
    auto* j = new CJobData(&s, &jn);
    for (int p = 1; p <= 2; ++p) {
      s.pageNumber = p;
      const std::u16string n = p == 1 ? u"1" : u"2";
      JobFileNames pn{u"S1" + n + u".tmp", u"P1" + n + u".tmp", u""};
      j->AppendPage(&s, &pn);
    }
    doc_->GetCombinedJob()->InsertNode(kJobNode, j, 0, true);
    // s still carries page number 2 from the loop, so this single page has it too.
    JobFileNames ln{u"S3.tmp", u"P3.tmp", u""};
    doc_->GetCombinedJob()->InsertNode(kPageNode, new CPageData(s, ln), 0, true);
    // Each file holds its own name ("open S3.tmp"), so an overwritten or exchanged file shows up
    // in the comparison.
    for (const char* f : {"L1.tmp", "S1.tmp", "S11.tmp", "P11.tmp", "S12.tmp", "P12.tmp", "S3.tmp", "P3.tmp"})
      std::ofstream(cmb_ / f, std::ios::binary) << "open " << f;
    ShowCombinedJobTree(&tree_, doc_->GetCombinedJob());
    // Taken only after the nodes and files are all in place, since later loads are measured
    // against it.
    before_ = Snapshot();
  }

  // Loads "C:\FuzzArchives\<name>" and checks the outcome.
  void LoadAndCheck(const std::u16string& name) {
    // Drops events left from earlier work, so that only this load's message boxes are counted.
    zv::TakeWindowEvents();
    const bool loaded = doc_->LoadCombinedJobArchive(u"C:\\FuzzArchives", name, &tree_, nullptr);
    int boxes = 0;
    for (const zv::WindowEvent& e : zv::TakeWindowEvents()) boxes += e.kind == zv::WindowEvent::MessageBox;
    const State after = Snapshot();
    if (!loaded) {
      Require(boxes == 1, "a refused load shows one message");
      Require(after.job == before_.job, "a refused load leaves the open combined job");
      Require(after.cmb == before_.cmb, "a refused load leaves CMB_FOLDER");
      Require(after.work == before_.work, "a refused load leaves the work folder");
      // No Reset is needed: the comparisons above found the state equal to before_.
      return;
    }
    Require(boxes == 0, "a load that succeeds shows nothing");
    Require(after.work == before_.work, "the load writes only into CMB_FOLDER");
    for (COrleskData* n = doc_->GetCombinedJob()->GetFirstNode(); n; n = n->GetNext()) {
      CheckNames(n->GetType() == kJobNode ? static_cast<CJobData*>(n)->FileNames()
                                          : static_cast<CPageData*>(n)->FileNames(),
                 after);
      if (n->GetType() == kJobNode)
        for (const CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p))
          CheckNames(p->FileNames(), after);
    }
    // The accepted archive has changed the open job, so the next input needs it rebuilt.
    Reset();
  }

  // The host folder behind "C:\FuzzArchives"; an archive has to be written here before
  // LoadAndCheck is given its name.
  const fs::path& Input() const { return input_; }

 private:
  struct State {
    std::string job;
    // File name to whole contents, so changed bytes count as well as added or missing files.
    std::map<std::string, std::string> cmb;
    // Sorted paths relative to the work folder, without contents and without anything under
    // CMB_FOLDER.
    std::vector<std::string> work;
  };

  // An empty name stands for no file and passes. The state passed in must be the one taken after
  // the load.
  void CheckNames(const JobFileNames& n, const State& s) {
    for (const std::u16string* name : {&n.first, &n.second}) {
      if (name->empty()) continue;
      Require(IsBareArchiveName(*name), "a loaded node names a bare file");
      Require(s.cmb.count(zv::U16ToMb(*name, CP_UTF8)) == 1, "a loaded node's file is in CMB_FOLDER");
    }
  }

  State Snapshot() {
    State s;
    for (COrleskData* n = doc_->GetCombinedJob()->GetFirstNode(); n; n = n->GetNext()) {
      s.job += zv::U16ToMb(n->GetName(), CP_UTF8) + "|";
      if (n->GetType() == kJobNode)
        for (const CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p))
          s.job += zv::U16ToMb(p->GetName() + p->FileNames().first + p->FileNames().second, CP_UTF8) + "|";
    }
    // Part of the text too, so a refused load that altered only this value is still noticed.
    s.job += std::to_string(doc_->GetCombinedJob()->GetFourPageOrderValue());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cmb_, ec))
      s.cmb[e.path().filename().string()] = ReadAll(e.path());
    for (const auto& e : fs::recursive_directory_iterator(work_, ec)) {
      const fs::path rel = fs::relative(e.path(), work_, ec);
      // Only the first path component decides: "CMB_FOLDER/S3.tmp" is left out, while
      // "other/CMB_FOLDER" is kept.
      if (rel.begin()->string() != "CMB_FOLDER") s.work.push_back(rel.string());
    }
    // Directory iteration has no fixed order, and the vectors are compared element by element.
    std::sort(s.work.begin(), s.work.end());
    return s;
  }

  // ctx_ points to this store, so it is declared ahead of doc_ and outlives it on destruction.
  zv::spl::JobStore store_;
  ArrangerContext ctx_;
  std::unique_ptr<COrleskDoc> doc_;
  HWND window_ = nullptr;
  CMultiTree tree_;
  fs::path work_, cmb_, input_;
  State before_;
};

}  // namespace archive_fuzz
