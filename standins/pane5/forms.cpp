// Stand-in for the overlay-form library (the sample INI's zvpane5.dll): the
// nine named exports the driver binds.  ZVSetFormConfirm answers
// ZV_PANE5_CONFIRM, ZVDriverFormService ZV_PANE5_SERVICE (both 0 when unset).  ZVSearchForm and ZVSetDevOverlay
// answer from the forms the environment variable ZV_PANE5_FORMS lists
// ("number:field2:field4" or "number:field2:field4:name" entries separated by
// commas), ZVGetFormListNum and ZVGetFormList list those forms (a form
// without a name is called "Form <number>"), and every call is
// written, with its arguments and the 88-byte request in hex, as one line to
// the file ZV_PANE5_TRANSCRIPT names.  The three dialogs answer from
// ZV_PANE5_DETAILS, ZV_PANE5_CREATE and ZV_PANE5_EDIT (below); the other
// entries answer as a library without forms does.
//
// Form registration through the ordinal table: 10 makes a form file in the
// stand-in's own folder (C:\ZAVRO\Pane5Forms, owner-only) whose first u32 is
// the data offset ZV_PANE5_FORM_OFFSET (64 by default), zero-filled to
// ZV_PANE5_FORM_SIZE bytes (the offset by default), and returns 1 with its
// path; ZV_PANE5_RESULT=0 makes it return 0 without a file.  9 ends the form
// file and 20 registers the form: both only record their arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "spool/form_abi.h"
#include "ui/ddi/formlib_exports.h"

namespace {

struct Form {
    long number, field2, field4;
    std::string name;
};

std::vector<Form> Forms() {
    std::vector<Form> out;
    const char* list = std::getenv("ZV_PANE5_FORMS");
    if (list == nullptr) return out;
    std::string s(list);
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find(',', at);
        if (end == std::string::npos) end = s.size();
        Form f{};
        const std::string entry = s.substr(at, end - at);
        int used = 0;
        if (std::sscanf(entry.c_str(), "%ld:%ld:%ld%n", &f.number, &f.field2, &f.field4, &used) == 3) {
            if (size_t(used) < entry.size() && entry[size_t(used)] == ':') f.name = entry.substr(size_t(used) + 1);
            if (f.name.empty()) f.name = "Form " + std::to_string(f.number);
            out.push_back(f);
        }
        at = end + 1;
    }
    return out;
}

void Record(const std::string& line) {
    const char* file = std::getenv("ZV_PANE5_TRANSCRIPT");
    if (file == nullptr) return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Hex(const BYTE* bytes, size_t n) {
    std::string out;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes != nullptr ? bytes[i] : 0);
        out += b;
    }
    return out;
}

std::string Words(WORD w1, WORD w2) {
    char b[32];
    std::snprintf(b, sizeof b, "%u 0x%04x", unsigned(w1), unsigned(w2));
    return b;
}

}  // namespace

ZV_EXPORT LONG ZVGetFormListNum() {
    Record("ZVGetFormListNum");
    return LONG(Forms().size());
}
// Fills at most *count entries (and at most last + 1): form numbers and
// 25-byte names, each cut to 24 characters and a terminator.
ZV_EXPORT LONG ZVGetFormList(HWND, LONG, LONG last, LONG current, LONG* count, LONG* ids, char* names) {
    Record("ZVGetFormList last=" + std::to_string(last) + " current=" + std::to_string(current));
    if (count == nullptr || ids == nullptr || names == nullptr) return 0;
    const std::vector<Form> forms = Forms();
    size_t n = std::min<size_t>(forms.size(), size_t(std::max<LONG>(*count, 0)));
    n = std::min<size_t>(n, size_t(std::max<LONG>(last + 1, 0)));
    for (size_t i = 0; i < n; ++i) {
        ids[i] = LONG(forms[i].number);
        char* name = names + i * 25;
        std::memset(name, 0, 25);
        std::memcpy(name, forms[i].name.data(), std::min<size_t>(forms[i].name.size(), 24));
    }
    *count = LONG(n);
    return 1;
}
// The library's dialogs, without a window: each answers the result and the
// form id of its variable ("result:id", e.g. ZV_PANE5_DETAILS=1:-4; 0 and
// the id unchanged when unset) and records its arguments, the request in
// hex with the two paper names it points to.
namespace {
bool Answer(const char* variable, LONG* result, LONG* form) {
    *result = 0;
    const char* text = std::getenv(variable);
    long r = 0, id = 0;
    if (text == nullptr || std::sscanf(text, "%ld:%ld", &r, &id) != 2) return false;
    *result = LONG(r);
    if (form != nullptr) *form = LONG(id);
    return true;
}
std::string PaperName(const BYTE* request, size_t at) {
    if (request == nullptr) return "(null)";
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | request[at + size_t(i)];
    const char* name = reinterpret_cast<const char*>(uintptr_t(v));
    return name != nullptr ? name : "(null)";
}
std::string RequestText(const BYTE* request) {
    return "request=" + Hex(request, 88) + " paper=" + PaperName(request, 24) + " output=" + PaperName(request, 64);
}
std::string Text(const char* s) { return s != nullptr ? s : "(null)"; }
}  // namespace

ZV_EXPORT LONG ZVFormDetailsDlg(HWND, const BYTE* request, WORD option, const char* printerName, const char* folder,
                                const char* portName, LONG* form, LONG zero) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%04x", unsigned(option));
    Record("ZVFormDetailsDlg " + RequestText(request) + " option=" + word + " printer=" + Text(printerName) +
           " folder=" + Text(folder) + " port=" + Text(portName) +
           " form=" + (form != nullptr ? std::to_string(*form) : "(null)") + " last=" + std::to_string(zero));
    LONG result = 0;
    Answer("ZV_PANE5_DETAILS", &result, form);
    return result;
}
static_assert(std::is_same_v<decltype(&ZVFormDetailsDlg), PFN_ZVFormDetailsDlg>);
ZV_EXPORT LONG ZVCreateFormDlg(HWND, const BYTE* request, const char* printerName, const char* folder, LONG* form,
                               LONG* out, LONG* inOut, LONG zero) {
    Record("ZVCreateFormDlg " + RequestText(request) + " printer=" + Text(printerName) + " folder=" + Text(folder) +
           " form=" + (form != nullptr ? std::to_string(*form) : "(null)") +
           " out=" + (out != nullptr ? std::to_string(*out) : "(null)") +
           " inout=" + (inOut != nullptr ? std::to_string(*inOut) : "(null)") + " last=" + std::to_string(zero));
    LONG result = 0;
    Answer("ZV_PANE5_CREATE", &result, form);
    return result;
}
static_assert(std::is_same_v<decltype(&ZVCreateFormDlg), PFN_ZVCreateFormDlg>);
ZV_EXPORT LONG ZVEntryFormEditDlg(HWND, const BYTE* request, const char* printerName, const char* folder, LONG* form,
                                  LONG zero) {
    Record("ZVEntryFormEditDlg " + RequestText(request) + " printer=" + Text(printerName) +
           " folder=" + Text(folder) + " form=" + (form != nullptr ? std::to_string(*form) : "(null)") +
           " last=" + std::to_string(zero));
    LONG result = 0;
    Answer("ZV_PANE5_EDIT", &result, form);
    return result;
}
static_assert(std::is_same_v<decltype(&ZVEntryFormEditDlg), PFN_ZVEntryFormEditDlg>);
// The service for a driver control: answers ZV_PANE5_SERVICE (0 when unset)
// and records its two arguments (the manager's address is only written, the
// stand-in reads nothing through it).
ZV_EXPORT LONG ZVDriverFormService(void* manager, int state) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", manager);
    Record(std::string("ZVDriverFormService manager=") + address + " state=" + std::to_string(state));
    const char* answer = std::getenv("ZV_PANE5_SERVICE");
    return answer != nullptr ? std::atol(answer) : 0;
}
static_assert(std::is_same_v<decltype(&ZVDriverFormService), PFN_ZVDriverFormService>);
// The confirmation of the form settings: answers ZV_PANE5_CONFIRM (0 when
// unset) and records the request in hex, the printer name, the UI library's
// path and the values of 230 and 822.
ZV_EXPORT LONG ZVSetFormConfirm(HWND, const BYTE* request, const char* printerName, const char* zvuiPath, LONG form,
                                WORD source) {
    Record("ZVSetFormConfirm request=" + Hex(request, 88) + " printer=" + (printerName ? printerName : "(null)") +
           " zvui=" + (zvuiPath ? zvuiPath : "(null)") + " form=" + std::to_string(form) +
           " source=" + std::to_string(source));
    const char* answer = std::getenv("ZV_PANE5_CONFIRM");
    return answer != nullptr ? std::atol(answer) : 0;
}

// The form with the number: its two words into field2 and field4.
ZV_EXPORT BOOL ZVSearchForm(const BYTE* request, int count, WORD word1, WORD word2, LONG form, WORD* field2,
                            WORD* field4) {
    Record("ZVSearchForm request=" + Hex(request, 88) + " count=" + std::to_string(count) + " words=" +
           Words(word1, word2) + " form=" + std::to_string(form));
    for (const Form& f : Forms()) {
        if (f.number != form) continue;
        if (field2 != nullptr) *field2 = WORD(f.field2);
        if (field4 != nullptr) *field4 = WORD(f.field4);
        return TRUE;
    }
    return FALSE;
}

// Chooses a form: the first listed one whose field4 (mode 0 and 1) or field2
// (mode 2) matches, or the first form when nothing is given.
ZV_EXPORT BOOL ZVSetDevOverlay(const BYTE* request, int count, WORD word1, WORD word2, BOOL flag, int mode,
                               WORD* field4, LONG field2, int one, int zero1, int zero2, LONG* form) {
    Record("ZVSetDevOverlay request=" + Hex(request, 88) + " count=" + std::to_string(count) + " words=" +
           Words(word1, word2) + " flag=" + std::to_string(flag) + " mode=" + std::to_string(mode) + " field4=" +
           (field4 != nullptr ? std::to_string(*field4) : std::string("null")) + " field2=" + std::to_string(field2) +
           " tail=" + std::to_string(one) + "," + std::to_string(zero1) + "," + std::to_string(zero2));
    for (const Form& f : Forms()) {
        bool match = mode == 2 ? f.field2 == field2 : (field4 == nullptr || f.field4 == *field4);
        if (!match) continue;
        if (form != nullptr) *form = f.number;
        return TRUE;
    }
    return FALSE;
}

namespace {

namespace form = zv::spl::form;

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return fallback;
  return std::strtol(v, nullptr, 0);
}

extern "C" int32_t FormCreate(const form::FormParams* params, const char* documentName, uint32_t formNumber,
                              char* path) {
  const bool fail = EnvNumber("ZV_PANE5_RESULT", 1) == 0;
  std::string made;
  if (!fail && params != nullptr && path != nullptr) {
    static unsigned serial = 0;
    const std::string folder = "C:\\ZAVRO\\Pane5Forms";
    const std::filesystem::path host = zv::MapPath(std::string_view(folder));
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
    ::chmod(host.c_str(), 0700);
    const std::string name = "FORM" + std::to_string(formNumber) + "_" + std::to_string(::getpid()) + "_" +
                             std::to_string(++serial) + ".frm";
    const long offset = EnvNumber("ZV_PANE5_FORM_OFFSET", 64);
    const long size = EnvNumber("ZV_PANE5_FORM_SIZE", offset);
    int fd = ::open((host / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::vector<uint8_t> bytes(size_t(std::clamp<long>(size, 4, 1 << 20)), 0);
      const uint32_t word = uint32_t(offset);
      for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(word >> (8 * i));
      const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
      ::close(fd);
      if (ok) made = folder + "\\" + name;
    }
    std::memset(path, 0, form::kPathChars);
    std::memcpy(path, made.data(), std::min<size_t>(made.size(), form::kPathChars - 1));
  }
  Record("FORM10 doc=" + Text(documentName) + " form=" + std::to_string(formNumber) + " params=" +
         Hex(reinterpret_cast<const BYTE*>(params), params != nullptr ? sizeof *params : 0) +
         " path=" + (made.empty() ? std::string("-") : made));
  return made.empty() ? 0 : 1;
}

extern "C" void FormEnd(uint32_t zero, const char* path) {
  Record("FORM9 zero=" + std::to_string(zero) + " path=" + Text(path));
}

extern "C" void FormRegister(uint32_t formNumber, const form::FormParams* params, uint32_t count,
                             const uint16_t* levels, uint32_t side) {
  std::string list;
  for (uint32_t i = 0; levels != nullptr && i < count; ++i) list += (i ? "," : "") + std::to_string(levels[i]);
  char s[16];
  std::snprintf(s, sizeof s, "0x%x", side);
  Record("FORM20 form=" + std::to_string(formNumber) + " params=" +
         Hex(reinterpret_cast<const BYTE*>(params), params != nullptr ? sizeof *params : 0) + " levels=" +
         std::to_string(count) + ":" + list + " side=" + s);
}

}  // namespace

ZV_CHECK_PROC_TYPE(FormCreate, form::FormCreateFn);
ZV_CHECK_PROC_TYPE(FormEnd, form::FormEndFn);
ZV_CHECK_PROC_TYPE(FormRegister, form::FormRegisterFn);
ZV_CHECK_PROC_TYPE(ZVGetFormListNum, PFN_ZVGetFormListNum);
ZV_CHECK_PROC_TYPE(ZVGetFormList, PFN_ZVGetFormList);
ZV_CHECK_PROC_TYPE(ZVSearchForm, PFN_ZVSearchForm);
ZV_CHECK_PROC_TYPE(ZVSetFormConfirm, PFN_ZVSetFormConfirm);
ZV_CHECK_PROC_TYPE(ZVSetDevOverlay, PFN_ZVSetDevOverlay);

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {form::kOrdinalEnd, reinterpret_cast<void*>(&FormEnd)},
    {form::kOrdinalCreate, reinterpret_cast<void*>(&FormCreate)},
    {form::kOrdinalRegister, reinterpret_cast<void*>(&FormRegister)},
    {0, nullptr},
};
