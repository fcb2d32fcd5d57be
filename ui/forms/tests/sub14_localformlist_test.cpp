// The local printer's form list through the bidirectional library's
// stand-in, whose reply files answer the form-list inquiry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "ui/forms/formlist.h"
#include "ui/printer/tests/fixture.h"

namespace {

using namespace printertest;

std::string Local(const std::string& name, const std::string& record) {
    return std::string(1, '\x01') + static_cast<char>(name.size()) + name + static_cast<char>(record.size()) + record;
}

TEST(LocalFormListStandIn, InquiryRepliesBecomeEntries) {
    fs::create_directories(QkapiFolder() / "usb");
    WriteIni("[USB]\nChannels=0x10010002:4\nReplyDir=usb\n");
    Printer::QkapiBinding binding;
    // Load comes before bind, and the binding is released before the library is loaded again
    // further down.
    ASSERT_EQ(1, Printer::LoadQkapi(binding, zv::ToU16(QkapiModule().string())));
    ASSERT_EQ(1, Printer::BindQkapi(binding));
    std::string record = "FMI001" + std::string(65, '\0');
    record[54] = 2;
    // FORMA takes 79 bytes and FORMB 15, so the right count is 94. FORMB's record is just 7 bytes
    // long and is still listed.
    const std::string records = Local("FORMA", record) + Local("FORMB", "FMI001x");
    struct Case {
        std::string reply;
        int ok;
        std::string names;
    } cases[] = {
        {"@RKP SDC FORMLIST = " + std::to_string(records.size()) + "\r\n" + records, 1, "FORMA FORMB "},
        {"@RKP SDC FORMLIST = " + std::to_string(records.size() - 1) + "\r\n" + records, 1, ""},  // refused
    };
    for (const auto& c : cases) {
        WriteFile(QkapiFolder() / "usb" / "FORMLIST", c.reply);
        std::vector<Forms::FormListEntry> entries;
        // The second reply announces 93 for 94 bytes. The call still returns 1, because the
        // inquiry was answered, but it gives no entries.
        EXPECT_EQ(Forms::ReadLocalFormList("USB", binding, entries), c.ok);
        std::string names;
        for (const auto& e : entries) names += std::string(e.name) + " ";
        EXPECT_EQ(names, c.names);
        if (!entries.empty()) {
            EXPECT_EQ(DWORD{entries[0].length}, 71u);
        }
    }
    // The printer offers no job-language channel: the inquiry fails.
    EXPECT_EQ(1, Printer::UnbindQkapi(binding));
    WriteIni("[USB]\nChannels=4:2\n");
    ASSERT_EQ(1, Printer::LoadQkapi(binding, zv::ToU16(QkapiModule().string())));
    ASSERT_EQ(1, Printer::BindQkapi(binding));
    // Starts with two entries to show that a failed inquiry empties the list. The result of 0 sets
    // this apart from the refused reply above.
    std::vector<Forms::FormListEntry> entries(2);
    EXPECT_EQ(Forms::ReadLocalFormList("USB", binding, entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(1, Printer::UnbindQkapi(binding));
}

}  // namespace
