// Stand-in for the overlay-form library (the sample INI's zvpane5.dll): the
// nine named exports the driver binds.  ZVSearchForm and ZVSetDevOverlay
// answer from the forms the environment variable ZV_PANE5_FORMS lists
// ("number:field2:field4" entries separated by commas) and every call is
// written, with its arguments and the 88-byte request in hex, as one line to
// the file ZV_PANE5_TRANSCRIPT names.  The other seven answer as a library
// without forms does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace {

struct Form {
    long number, field2, field4;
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
        if (std::sscanf(s.substr(at, end - at).c_str(), "%ld:%ld:%ld", &f.number, &f.field2, &f.field4) == 3)
            out.push_back(f);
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

ZV_EXPORT LONG ZVGetFormListNum(INT_PTR, INT_PTR) {
    Record("ZVGetFormListNum");
    return 0;
}
ZV_EXPORT LONG ZVGetFormList(INT_PTR, INT_PTR, INT_PTR) {
    Record("ZVGetFormList");
    return 0;
}
ZV_EXPORT LONG ZVFormDetailsDlg(INT_PTR, INT_PTR, INT_PTR) {
    Record("ZVFormDetailsDlg");
    return 0;
}
ZV_EXPORT LONG ZVCreateFormDlg(INT_PTR, INT_PTR, INT_PTR) {
    Record("ZVCreateFormDlg");
    return 0;
}
ZV_EXPORT LONG ZVEntryFormEditDlg(INT_PTR, INT_PTR, INT_PTR) {
    Record("ZVEntryFormEditDlg");
    return 0;
}
ZV_EXPORT LONG ZVDriverFormService(INT_PTR, INT_PTR, INT_PTR) {
    Record("ZVDriverFormService");
    return 0;
}
ZV_EXPORT LONG ZVSetFormConfirm(INT_PTR, INT_PTR) {
    Record("ZVSetFormConfirm");
    return 0;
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
