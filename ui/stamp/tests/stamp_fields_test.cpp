// Field keywords of text stamps: expansion with given values, with values
// from the system, and the system's values themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/stamp/stampfields.h"

namespace stamp_fields_test {

using namespace Stamp;

// The system's values, with the ids asked for; address failing on request.
class Fields : public CStampFields {
public:
    // Ids in the order they were requested. An id is stored before the address branch, so a
    // request that then fails is listed too.
    std::vector<int> asked;
    bool addressFails = false;
    // Replaces the address alone, since that value depends on the machine running the test; other
    // ids go on to the base class. A failing address returns 0 with the output emptied, the same
    // result the base class gives for an id it does not know.
    int GetFieldValue(std::u16string* out, int id, const SYSTEMTIME* time) override {
        asked.push_back(id);
        if (id == kFieldAddress && addressFails) {
            out->clear();
            return 0;
        }
        if (id == kFieldAddress) {
            *out = u"10.0.0.7";
            return 1;
        }
        return CStampFields::GetFieldValue(out, id, time);
    }
};

// Builds a record with the values these tests depend on: 5 is the text, 10 the layout and 37 the
// record class. The default layout 1 keeps just the first line of the text, while 2 and 3 keep the
// line breaks.
COwnedStamp Text(const std::u16string& text, int layout = 1, int recordClass = kWatermark) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(5), 1);
    r.SetValue(CStampDataValue(3), 9);
    r.SetValue(CStampDataValue(layout), 10);
    r.SetValue(CStampDataValue(recordClass), 37);
    r.SetValue(CStampDataValue(text), 5);
    return r;
}

// Cuts each 16-bit unit down to one char, so the result is exact for ASCII only.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Holds no value for kFieldAddress: a text with 'ip' expanded from this map would still ask the
// system.
const FieldMap kJob = {{kFieldUser, u"alice"}, {kFieldComputer, u"DESK7"}, {kFieldDate, u"3/7/2026"},
                       {kFieldTime, u"2:05:09 PM"}, {kFieldDocument, u"report.txt"}, {kFieldCopy, u"2"}};

TEST(StampFields, ExpansionWithTheJobsValues) {
    struct Case {
        const char* what;
        std::u16string text;
        FieldMap keywords, values;
        int layout = 1, recordClass = kWatermark;
        std::u16string expanded;
    };
    // An empty value still counts as given, so "year 0" yields "[|]" without asking the system. A
    // custom keyword takes the place of the standard one, which then stays as plain text, but an
    // empty custom keyword leaves the standard one in force. In security text 'doc' and 'col' stay
    // as typed even though the job has values for them.
    const Case cases[] = {
        {"words around", u"By 'user' on 'date'.", {}, kJob, 1, kWatermark, u"By alice on 3/7/2026."},
        {"joined", u"'user''pc'", {}, kJob, 1, kWatermark, u"aliceDESK7"},
        {"capitals", u"'USER' 'User'", {}, kJob, 1, kWatermark, u"'USER' 'User'"},
        {"first line only", u"first\r\nsecond 'user'", {}, kJob, 1, kWatermark, u"first"},
        {"line feed ends", u"one 'pc'\nsecond", {}, kJob, 1, kWatermark, u"one DESK7"},
        {"repeated keeps lines", u"first\r\nsecond 'user'", {}, kJob, 2, kWatermark, u"first\r\nsecond alice"},
        {"tiled keeps lines", u"a\nb", {}, kJob, 3, kWatermark, u"a\nb"},
        {"year 0", u"['date'|'time']", {}, {{kFieldDate, u""}, {kFieldTime, u""}}, 1, kWatermark, u"[|]"},
        {"security text", u"'doc' 'col' 'user' 'pc'", {}, kJob, 1, kSecurityText, u"'doc' 'col' alice DESK7"},
        {"watermark document", u"'doc' #'col'", {}, kJob, 1, kWatermark, u"report.txt #2"},
        {"custom keyword", u"'user' <U>", {{kFieldUser, u"<U>"}}, kJob, 1, kWatermark, u"'user' alice"},
        {"empty custom keyword", u"'user'", {{kFieldUser, u""}}, kJob, 1, kWatermark, u"alice"},
        {"values not searched", u"'user'!", {}, {{kFieldUser, u"x'pc'y"}}, 1, kWatermark, u"x'pc'y!"},
        {"no keywords", u"CONFIDENTIAL", {}, kJob, 1, kWatermark, u"CONFIDENTIAL"},
        {"empty", u"", {}, kJob, 1, kWatermark, u""},
        {"unclosed", u"'user", {}, kJob, 1, kWatermark, u"'user"},
        // Equal positions: the smaller id wins; then the other keyword.
        {"tie", u"'user' 'up'", {{kFieldDate, u"'u"}}, kJob, 1, kWatermark, u"alice 3/7/2026p'"},
    };
    for (const Case& c : cases) {
        COwnedStamp r = Text(c.text, c.layout, c.recordClass);
        // A new object for each case, so that the ids asked belong to this case alone.
        Fields f;
        f.SetFields(c.keywords, c.values);
        // The old content shows that the output is replaced, also where the expected text is
        // empty.
        std::u16string out = u"stale";
        ASSERT_EQ(1, f.Expand(r, &out)) << c.what;
        EXPECT_EQ(Narrow(c.expanded), Narrow(out)) << c.what;
        // front() is evaluated only when the check fails, and then the list has at least one
        // entry.
        EXPECT_TRUE(f.asked.empty()) << c.what << ": asked the system for field " << f.asked.front();
    }
}

TEST(StampFields, ValuesFromTheSystem) {
    // No values: every field comes from the system, in the text's order.
    COwnedStamp r = Text(u"'ip' 'doc' 'col' 'ip'");
    Fields f;
    std::u16string out;
    ASSERT_EQ(1, f.Expand(r, &out));
    EXPECT_EQ("10.0.0.7 Document Name 1 10.0.0.7", Narrow(out));
    // Id 2 appears twice: a keyword that occurs again is asked for again, not remembered from its
    // first use.
    EXPECT_EQ((std::vector<int>{2, 5, 6, 2}), f.asked);

    // A field the system cannot give fails the expansion.
    Fields failing;
    failing.addressFails = true;
    out = u"stale";
    EXPECT_EQ(0, failing.Expand(r, &out));
    EXPECT_TRUE(out.empty());
    // Custom keywords of ids that are no field fail too.
    Fields other;
    other.SetFields({{7, u"<7>"}}, {});
    COwnedStamp seven = Text(u"a<7>");
    EXPECT_EQ(0, other.Expand(seven, &out));
    // ... unless a value is given.
    other.SetFields({{7, u"<7>"}}, {{7, u"seven"}});
    // The given value is used in place of a request to the system, which would fail for id 7.
    ASSERT_EQ(1, other.Expand(seven, &out));
    EXPECT_EQ("aseven", Narrow(out));
}

struct Environment {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> unset;
    void Set(const char* name, const std::string& value) {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // from getenv. A variable that was not set is listed apart, because unset and empty are
        // different states.
        if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
        else unset.push_back(name);
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        for (auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
        for (auto& n : unset) unsetenv(n.c_str());
    }
};

TEST(StampFields, SystemValues) {
    Environment env;
    env.Set("ZV_USER_NAME", "stampuser");
    env.Set("ZV_COMPUTER_NAME", "STAMPHOST");
    // Fixes the language, so the date and time formats checked below do not depend on the
    // machine's settings.
    env.Set("ZV_USER_LANGID", "0x409");
    CStampFields f;
    std::u16string out;
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldUser, nullptr));
    EXPECT_EQ("stampuser", Narrow(out));
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldComputer, nullptr));
    EXPECT_EQ("STAMPHOST", Narrow(out));
    // The default short date and time of English (United States).
    const SYSTEMTIME t = {2026, 3, 6, 7, 14, 5, 9, 0};
    // SYSTEMTIME puts the day of the week before the day: 6 is Saturday and 7 the day of the
    // month, giving 3/7/2026. Hour 14 becomes 2 PM.
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldDate, &t));
    EXPECT_EQ("3/7/2026", Narrow(out));
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldTime, &t));
    EXPECT_EQ("2:05:09 PM", Narrow(out));
    // Without a time the text depends on when the test runs, so only its presence can be checked.
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldDate, nullptr));
    EXPECT_FALSE(out.empty());
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldDocument, nullptr));
    EXPECT_EQ("Document Name", Narrow(out));
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldCopy, nullptr));
    EXPECT_EQ("1", Narrow(out));
    // The address in dotted form.
    ASSERT_EQ(1, f.GetFieldValue(&out, kFieldAddress, nullptr));
    EXPECT_EQ(3, std::count(out.begin(), out.end(), u'.')) << Narrow(out);
    // None of these ids is a field; each must return 0 and clear the old output.
    for (int id : {7, 9, -1}) {
        out = u"stale";
        EXPECT_EQ(0, f.GetFieldValue(&out, id, nullptr)) << id;
        EXPECT_TRUE(out.empty());
    }
    // A user name beyond 256 characters does not fit.
    env.Set("ZV_USER_NAME", std::string(300, 'u'));
    out = u"stale";
    // 300 characters make the call fail with an empty output; the name is not shortened to fit.
    EXPECT_EQ(0, f.GetFieldValue(&out, kFieldUser, nullptr));
    EXPECT_TRUE(out.empty());
}

TEST(StampFields, ChosenAddress) {
    // Copies the four bytes into the DWORD in the order written, so the first part lies first in
    // memory whatever the machine's byte order. On a little-endian machine A(10, 0, 0, 1) is
    // 0x0100000A.
    auto A = [](unsigned a, unsigned b, unsigned c, unsigned d) {
        const unsigned char bytes[4] = {(unsigned char)a, (unsigned char)b, (unsigned char)c, (unsigned char)d};
        DWORD v;
        std::memcpy(&v, bytes, 4);
        return v;
    };
    struct Case {
        std::vector<DWORD> table;
        DWORD chosen;
    };
    const Case cases[] = {
        {{0, A(192, 168, 1, 20), A(10, 0, 0, 1)}, A(192, 168, 1, 20)},
        {{A(10, 0, 0, 1), A(192, 168, 1, 20)}, A(10, 0, 0, 1)},
        {{0, 0}, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the row of zeros passes only if 0 is really
        // written.
        DWORD chosen = 99;
        ASSERT_TRUE(ChooseAddress(c.table.data(), c.table.size(), &chosen));
        EXPECT_EQ(c.chosen, chosen);
    }
    DWORD chosen = 0;
    // A table without entries returns false, unlike one whose entries are all zero.
    EXPECT_FALSE(ChooseAddress(nullptr, 0, &chosen));
}

}  // namespace stamp_fields_test
