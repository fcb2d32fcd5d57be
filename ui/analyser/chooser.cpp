/*
 * Builds the request for an open-file dialog, hands it to a FileChooser and accepts the answer
 * only when it names an existing file. Filter, default extension and start folder follow from the
 * file kind, and the caller's result is written only on success.
 */
#include "ui/analyser/chooser.h"

#include "ui/analyser/files.h"

namespace zv::analyser {

bool ScriptedFileChooser::Choose(const ChooserRequest& request, std::u16string& name) {
  requests.push_back(request);
  if (next_ >= answers_.size()) return false;
  name = answers_[next_++];
  return !name.empty();
}

namespace {

void AddPair(std::u16string& filter, const char16_t* description, const char16_t* pattern) {
  filter += description;
  filter += u'\0';
  filter += pattern;
  filter += u'\0';
}

}  // namespace

int ChooseInputFile(FileChooser* chooser, HWND owner, std::u16string& result, int kind, const WCHAR* initialFolder) {
  // A run without an owner window shows no dialog: nobody would see it.
  if (!owner || !chooser) return 0;
  ChooserRequest r;
  r.owner = owner;
  r.kind = kind;
  r.flags = OFN_FILEMUSTEXIST;
  if (kind == kChooseFormFile) {
    AddPair(r.filter, u"zfp files(*.zfp)", u"*.zfp");
    AddPair(r.filter, u"all files(*.*)", u"*.*");
    r.defaultExtension = u"zfp";
    if (initialFolder) r.initialFolder = initialFolder;
  } else if (kind == kChooseAnyFile) {
    AddPair(r.filter, u"all files(*.*)", u"*.*");
    r.defaultExtension = u"txt";
  } else {
    return 0;
  }
  r.filter += u'\0';
  std::u16string name;
  if (!chooser->Choose(r, name) || name.empty()) return 0;
  // A name typed without an extension gets the kind's default one.
  const size_t base = name.find_last_of(u"\\/");
  const size_t dot = name.rfind(u'.');
  // A dot before the last separator belongs to a folder: "a.b\form" has no extension and becomes
  // "a.b\form.zfp".
  if (dot == std::u16string::npos || (base != std::u16string::npos && dot < base))
    name += u"." + r.defaultExtension;
  // Tested after the extension is added, and with >= because the buffer also holds the terminating
  // zero: 263 characters fit, 264 do not.
  if (name.size() >= kChooserPathChars || !FileExists(name)) return 0;
  result = name;
  return 1;
}

}  // namespace zv::analyser
