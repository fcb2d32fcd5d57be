// The document's file commands: New, Open, Save and Save as on the combined
// job, their file dialogs, the check of the chosen folder and the save prompt
// that the frame's close uses too. Paths are absolute; the current folder is
// never changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "arrange/app/arranger_app.h"
#include "arrange/app/document_view.h"
#include "arrange/app/node_lookup.h"
#include "arrange/app/orlesk_doc.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/commdlg.h"
#include "platform/window/menu.h"
#include "platform/window/treeview.h"

namespace zv::arr {

namespace {

namespace fs = std::filesystem;

constexpr size_t kDialogPathChars = 270;
constexpr UINT kCommandNew = 57600, kCommandOpen = 57601, kCommandSave = 57603, kCommandSaveAs = 57604;

// "a|b||" with every "|" a terminator.
std::u16string FilterText(std::u16string text) {
  // Each separator becomes a zero unit inside the string, so the text must be kept as a whole
  // string; a copy made from its pointer alone would stop at the first one.
  for (char16_t& c : text)
    if (c == u'|') c = u'\0';
  return text;
}

std::u16string CollapseBackslashes(std::u16string text) {
  // Each pass removes one backslash of the first pair found and searches again, so longer runs
  // shrink too: three in a row become two, then one. A leading pair is shortened like any other.
  for (size_t at; (at = text.find(u"\\\\")) != std::u16string::npos;) text.erase(at, 1);
  return text;
}

// Whether `inner` is `outer` or lies below it, component by component.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  // Comparing components rather than text keeps siblings apart: "/w/cmb2" is not within "/w/cmb",
  // although its text starts the same way.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a final separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

fs::path Canonical(const std::u16string& winPath) {
  const fs::path host = MapPath(std::u16string_view(winPath));
  if (host.empty()) return {};
  std::error_code ec;
  // Links and ".." are resolved for the part of the path that exists and the rest is kept, so a
  // folder not yet made can still be compared. An empty result means the path could not be
  // resolved.
  fs::path c = fs::weakly_canonical(fs::absolute(host, ec), ec);
  return ec ? fs::path() : c;
}

}  // namespace

CMultiTree* COrleskDoc::ActiveTree() const {
  if (!activeView) return nullptr;
  // The job list's tree is tried first; a view without one is asked for the layout tree. The
  // result can still be null, which the callers test.
  if (CMultiTree* t = activeView->TreeControl(kJobListTreeId)) return t;
  return activeView->TreeControl(kLayoutTreeId);
}

int COrleskDoc::AskSaveChanges() {
  // With nothing to save or no window to ask in, the answer is IDNO, which callers take as "go on
  // without saving".
  if (!job_ || !job_->IsModified() || !app_.mainWindow) return IDNO;
  const std::u16string text = UiText(10001), title = UiText(10000);
  return MessageBoxW(app_.mainWindow, text.c_str(), title.c_str(), MB_YESNOCANCEL | MB_ICONWARNING);
}

bool COrleskDoc::CheckArchiveFolder(const std::u16string& folder, bool forWriting) {
  const std::u16string given = CollapseBackslashes(folder);
  if (forWriting) {
    const fs::path work = Canonical(CollapseBackslashes(WorkFolderPath()));
    const fs::path chosen = Canonical(given);
    // Saving into the work folder or below it is refused. A chosen folder that cannot be resolved
    // is refused as well, since it cannot be shown to lie outside.
    if (!work.empty() && (chosen.empty() || IsWithin(chosen, work))) {
      ArchiveMessage(10051);
      return false;
    }
  }
  const DWORD attributes = GetFileAttributesW(given.c_str());
  if (forWriting) {
    // Missing attributes or a read-only mark do not settle the matter: creating a temporary file
    // decides whether the folder can be written.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)) {
      const fs::path host = MapPath(std::u16string_view(given));
      std::string probe = (host / "tmpXXXXXX").string();
      // mkstemp replaces the X's in the probe text itself, so the text afterwards names the file
      // that has to be removed.
      const int fd = host.empty() ? -1 : ::mkstemp(probe.data());
      if (fd < 0) {
        ArchiveMessage(10051);
        return false;
      }
      ::close(fd);
      ::unlink(probe.c_str());
    }
  } else if (attributes == INVALID_FILE_ATTRIBUTES) {
    ArchiveMessage(10052);
    return false;
  }
  return true;
}

bool COrleskDoc::ChooseArchive(bool forSaving, std::u16string* folder, std::u16string* file) {
  // The filter list must end with two zero units. The open text has just one separator at its end;
  // the string's own terminator supplies the second.
  const std::u16string filter = FilterText(forSaving ? u"ZAVRO Combined Job (*.zcj)|*.zcj||"
                                                     : u"ZAVRO Combined Job (*.zcj)|*.zcj|");
  // A name that is too long shows the dialog again with a fresh buffer; cancelling it is the way
  // out without a choice.
  for (;;) {
    std::u16string buffer(kDialogPathChars, u'\0');
    if (forSaving && job_) {
      const std::u16string& name = job_->GetName();
      // At most 269 units are copied, so the buffer keeps its terminating zero.
      std::copy_n(name.begin(), std::min(name.size(), kDialogPathChars - 1), buffer.begin());
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = activeView ? activeView->ViewWindow() : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = DWORD(kDialogPathChars);
    ofn.lpstrDefExt = u"";
    ofn.Flags = (forSaving ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_HIDEREADONLY | OFN_PATHMUSTEXIST) |
                OFN_EXPLORER;
    GetSaveFolder(&ofn);
    if (!(forSaving ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
    const std::u16string path(buffer.c_str());
    // The folder keeps its final backslash: "C:\jobs\a.zcj" gives "C:\jobs\" and "a.zcj".
    const size_t slash = path.rfind(u'\\');
    *folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
    *file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // A folder too long for ZVMI.INI is not kept.
    if (ini_ && folder->size() < kIniPathMax) ini_->path = *folder;
    // ".zcj" and at most 30 characters before it.
    if (file->size() >= 35) {
      ArchiveMessage(10060);
      continue;
    }
    return true;
  }
}

bool COrleskDoc::SaveCombinedJob() {
  if (!app_.mainWindow || !activeView || !job_) return false;
  // A job that has no archive yet has no target, so Save turns into Save as.
  if (archiveName.empty()) return SaveCombinedJobAs();
  CMultiTree* tree = ActiveTree();
  if (!tree || !SaveCombinedJobArchive(archivePath, archiveName, tree, nullptr)) return false;
  activeView->RebuildCombinedJobTree();
  job_->SetModified(false);
  return true;
}

bool COrleskDoc::SaveCombinedJobAs() {
  if (!app_.mainWindow || !activeView || !job_) return false;
  std::u16string folder, file;
  if (!ChooseArchive(true, &folder, &file)) return false;
  if (!CheckArchiveFolder(folder, true)) return false;
  CMultiTree* tree = ActiveTree();
  if (!tree || !SaveCombinedJobArchive(folder, file, tree, nullptr)) return false;
  // Name and target change only after the archive is written; a failed or cancelled attempt leaves
  // the next Save pointing at the earlier archive.
  job_->SetName(file, true);
  archiveName = file;
  archivePath = folder;
  activeView->RebuildCombinedJobTree();
  job_->SetModified(false);
  return true;
}

void COrleskDoc::OnFileNew() {
  if (!app_.mainWindow || !activeView || !job_) return;
  const int answer = AskSaveChanges();
  if (answer == IDCANCEL) return;
  // A save that fails or is cancelled stops the command here, before the current job is touched.
  if (answer == IDYES && !SaveCombinedJob()) return;
  job_->SetName(UiText(10016), false);
  job_->SetModified(false);
  // With the target forgotten, the next Save asks for a name instead of overwriting the previous
  // archive.
  archivePath.clear();
  archiveName.clear();
  if (CMultiTree* tree = ActiveTree()) {
    ClearWorkFolder(tree);
    activeView->RebuildCombinedJobTree();
  }
  // Cleared again because the emptying and the rebuild come after the first clearing; the new job
  // must start unmodified.
  job_->SetModified(false);
}

void COrleskDoc::OnFileOpen() {
  if (!app_.mainWindow || !activeView || !job_) return;
  const int answer = AskSaveChanges();
  if (answer == IDCANCEL) return;
  if (answer == IDYES && !SaveCombinedJob()) return;
  std::u16string folder, file;
  if (!ChooseArchive(false, &folder, &file)) return;
  if (!CheckArchiveFolder(folder, false)) return;
  CMultiTree* tree = ActiveTree();
  if (!tree || !LoadCombinedJobArchive(folder, file, tree, nullptr)) return;
  job_->SetName(file, true);
  archiveName = file;
  archivePath = folder;
  activeView->RebuildCombinedJobTree();
  // Having no job list tree is how the layout view is recognised here.
  if (!activeView->TreeControl(kJobListTreeId)) activeView->ResetPageList();
  job_->SetModified(false);
  // The active view was rebuilt above, so just the others are told.
  for (IDocumentView* v : views)
    if (v && v != activeView) v->OnDocumentChanged();
}

bool COrleskDoc::QueryClose() {
  const int answer = AskSaveChanges();
  if (answer == IDCANCEL) return false;
  // No lets the frame close and drops the changes; Yes lets it close only if the save succeeds, so
  // cancelling the Save as dialog keeps the program open.
  return answer != IDYES || SaveCombinedJob();
}

bool COrleskDoc::OnCommand(UINT id) {
  // True means the id was one of these four, even when the user cancelled or the command failed;
  // false leaves the id to the caller.
  switch (id) {
    case kCommandNew: OnFileNew(); return true;
    case kCommandOpen: OnFileOpen(); return true;
    case kCommandSave: OnFileSave(); return true;
    case kCommandSaveAs: OnFileSaveAs(); return true;
  }
  return false;
}

}  // namespace zv::arr
