// The overlay-form library's form list read through its binding, with
// library answers that a sound library would not give.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "ui/ddi/formdll.h"

namespace {

LONG g_count = 0;       // what ZVGetFormListNum answers
LONG g_writeBack = 0;   // the count ZVGetFormList writes back
LONG g_answer = 1;      // what ZVGetFormList answers
bool g_throw = false;

LONG Num() {
    if (g_throw) throw std::runtime_error("library");
    return g_count;
}

// Fills every entry it is given: ids 1, 2, ...; names of 25 letters without a
// terminator for the first, "F<n>" for the others, and an empty fourth name.
LONG List(HWND, LONG, LONG last, LONG, LONG* count, LONG* ids, char* names) {
    for (LONG i = 0; i <= last; ++i) {
        ids[i] = i + 1;
        char* n = names + i * 25;
        if (i == 0) std::memset(n, 'A', 25);
        else if (i == 3) n[0] = 0;
        else std::snprintf(n, 25, "F%ld", long(i + 1));
    }
    *count = g_writeBack;
    return g_answer;
}

struct Bound : UIProc::CFormDll {
    Bound() {
        getFormListNum = Num;
        getFormList = List;
    }
    ~Bound() {
        getFormListNum = nullptr;
        getFormList = nullptr;
    }
};

}  // namespace

TEST(FormDll, TheLibrarysListIsReadWithinWhatWasAskedFor) {
    struct Case {
        const char* what;
        LONG count, writeBack, answer;
        bool throws;
        int result;
        size_t forms;
    } cases[] = {
        {"three forms", 3, 3, 1, false, 1, 3},
        {"a longer count written back is not read", 3, 1000, 1, false, 1, 3},
        {"a shorter one is", 3, 2, 1, false, 1, 2},
        {"a negative one lists nothing", 3, -5, 1, false, 1, 0},
        {"an empty name ends the list", 6, 6, 1, false, 1, 3},
        {"no forms", 0, 0, 1, false, 0, 0},
        {"a count beyond any list", 100000, 100000, 1, false, 0, 0},
        {"a refused list", 3, 3, 0, false, 0, 0},
        {"a library that throws", 3, 3, 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_count = c.count;
        g_writeBack = c.writeBack;
        g_answer = c.answer;
        g_throw = c.throws;
        Bound library;
        std::vector<UIProc::CFormDll::Form> forms{{99, u"stale"}};
        EXPECT_EQ(c.result, library.FormList(forms));
        ASSERT_EQ(c.forms, forms.size());
        if (!forms.empty()) {
            EXPECT_EQ(forms[0].id, 1);
            EXPECT_EQ(forms[0].name, std::u16string(25, u'A')) << "a name is read within its 25 bytes";
        }
        if (forms.size() > 1) { EXPECT_EQ(forms[1].name, u"F2"); }
    }
    g_throw = false;
    UIProc::CFormDll unbound;
    std::vector<UIProc::CFormDll::Form> forms;
    EXPECT_EQ(0, unbound.FormList(forms));
}
