/*
 * Turns the document's job pool and combined job into lines of text. The pool comes first and is
 * left out when there is none; the combined job follows, its nodes in list order, with the pages
 * of a job node indented below it. Keys are printed as item numbers of the tree instead of raw
 * values, so equal trees give equal text from run to run.
 */
#include "arrange/app/arrange_dump.h"

#include <cstdio>
#include <map>

#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/work_files.h"
#include "platform/base/strings.h"
#include "platform/window/treeview.h"

namespace zv::arr {

namespace {

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// Every item of the tree in pre-order, numbered from 0 (the root).
std::map<uint64_t, int> ItemNumbers(const CMultiTree* tree) {
  std::map<uint64_t, int> numbers;
  // Without a tree window the map stays empty, and every key of the combined job is then printed
  // as "dead".
  if (!tree || !tree->Hwnd()) return numbers;
  const HWND h = tree->Hwnd();
  auto next = [&](HTREEITEM i, UINT how) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(i)));
  };
  int n = 0;
  // The loop goes along the siblings and the recursion goes down, so an item gets its number
  // before its children and they before its next sibling: A with children B and C, followed by D,
  // gives 0, 1, 2, 3. The lambda is passed to itself because it cannot name itself.
  auto walk = [&](auto&& self, HTREEITEM item) -> void {
    for (; item; item = next(item, TVGN_NEXT)) {
      numbers[KeyOf(item)] = n++;
      self(self, next(item, TVGN_CHILD));
    }
  };
  walk(walk, next(nullptr, TVGN_ROOT));
  return numbers;
}

}  // namespace

std::string DumpArrangement(const COrleskDoc& doc, const CMultiTree* tree) {
  std::string out;
  const std::u16string cmb = doc.WorkFolderPath() + u"\\" + kCmbFolderName + u"\\";
  auto quoted = [](const std::u16string& s) { return "\"" + U16ToMb(s, CP_UTF8) + "\""; };
  // The first `checked` names are looked for in CMB_FOLDER.
  auto files = [&](const JobFileNames& n, int checked) {
    std::string s = " files";
    for (const std::u16string* f : {&n.first, &n.second, &n.third}) {
      s += " " + quoted(*f);
      // The countdown runs for empty names too, so `checked` counts positions: with 2, the third
      // name is not looked for even when the first is empty.
      if (checked-- > 0 && !f->empty() && !COrleskDoc::FileExists(cmb + *f)) s += "(missing)";
    }
    return s;
  };
  if (const CPooledJob* pool = doc.GetJobPool()) {
    out += "pool " + std::to_string(pool->GetJobCount()) + "\n";
    for (const CJobData* j = pool->GetFirstJob(); j; j = CJobData::NextJob(j)) {
      out += "job row " + std::to_string(j->GetRowNumber()) + " name " + quoted(j->GetName()) + " pages " +
             std::to_string(j->GetPageCount()) + files(j->FileNames(), 0) + "\n";
      for (const CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p))
        out += "  page " + std::to_string(p->GetNumber()) + " name " + quoted(p->GetName()) +
               files(p->FileNames(), 0) + "\n";
    }
  }
  // The cast is there only to call the getter on a const document; the job is just read here.
  const CCombinedJob* job = const_cast<COrleskDoc&>(doc).GetCombinedJob();
  if (!job) return out;
  const std::map<uint64_t, int> items = ItemNumbers(tree);
  auto key = [&](const COrleskData* n) {
    const auto at = items.find(n->GetKey());
    return at == items.end() ? std::string("dead") : std::to_string(at->second);
  };
  auto page = [&](const CPageData* p, const char* indent) {
    return std::string(indent) + "page key " + key(p) + " name " + quoted(p->GetName()) + " flags " +
           Hex(p->GetFlags()) + " pageflags " + Hex(p->GetPageFlags()) + " sheet " +
           std::to_string(p->GetSheetNumber()) + " position " + std::to_string(p->GetSheetPosition()) + " perSheet " +
           std::to_string(p->GetPagesPerSheet()) + " order " + std::to_string(p->GetLayoutOrder()) +
           files(p->FileNames(), 3) + "\n";
  };
  out += "combined " + quoted(job->GetName()) + " nodes " + std::to_string(job->GetNodeCount()) + " pages " +
         std::to_string(job->GetPageCount()) + " order " + std::to_string(job->GetFourPageOrderValue()) + "\n";
  for (const COrleskData* n = job->GetFirstNode(); n; n = n->GetNext()) {
    // The node type decides the cast: whatever is not a job node is handled as a page lying
    // directly in the combined job.
    if (n->GetType() != kJobNode) {
      out += page(static_cast<const CPageData*>(n), "");
      continue;
    }
    const auto* j = static_cast<const CJobData*>(n);
    out += "job key " + key(j) + " name " + quoted(j->GetName()) + " flags " + Hex(j->GetFlags()) + " pages " +
           std::to_string(j->GetPageCount()) + files(j->FileNames(), 2) + "\n";
    for (const CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) out += page(p, "  ");
  }
  return out;
}

}  // namespace zv::arr
