// The SNMP client over the library's SNMP channel, against a scripted agent
// on loopback that does what a sound agent never does.
#include <gtest/gtest.h>

#include "common/snmp/testsupport/fake_agent.h"
#include "platform/base/strings.h"
#include "platform/registry/registry.h"
#include "ui/printer/snmpclient.h"
#include "ui/printer/tests/fixture.h"

namespace {

using namespace printertest;
using namespace Printer;
using zv::snmp::Message;
using zv::snmp::Oid;
using snmptest::AgentReply;
using snmptest::Bytes;

// Sends GetNext requests and whole column walks through the bound library to an agent whose
// answers a script decides, and checks the result code, the value and the name that come back.
// Reply encodes an answer, a test hands the agent a script that returns such answers, and the
// fixture's GetNext wraps the client's call with guarded buffers. One agent serves the whole
// suite, while the binding and the client are new for each test. The last test needs no agent and
// checks how the community is read from the registry.
const Oid kColumn = {1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 41, 1, 1, 3};

// Takes the name by value, so the shared column constant is not changed.
Oid Extend(Oid o, std::initializer_list<uint32_t> arcs) {
    o.insert(o.end(), arcs);
    return o;
}

// A reply of the given PDU tag and id with (name, OCTET STRING value) bindings.
Bytes Reply(int32_t id, const std::vector<std::pair<Oid, std::string>>& bindings, int32_t status = 0,
            uint32_t pdu = zv::snmp::kTagGetResponse) {
    Message m;
    m.community = "kestrl";
    m.pduType = pdu;
    m.requestId = id;
    m.errorStatus = status;
    for (auto& [name, value] : bindings) {
        zv::snmp::VarBind b;
        b.name = name;
        // The values are sent as octet strings, so an empty one is still a present value of length
        // 0.
        b.type = zv::snmp::kTagOctetString;
        b.value.assign(value.begin(), value.end());
        m.bindings.push_back(b);
    }
    Bytes out;
    zv::snmp::EncodeMessage(m, out, SIZE_MAX);
    return out;
}

// The agent has to exist before SetUp, which writes its port into the INI.
class Snmp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Timeouts t;
        t.bidiReceiveMs = 300;
        t.formReceiveMs = 300;
        SetTimeoutsForTests(t);
        agent = new snmptest::FakeAgent;
    }
    static void TearDownTestSuite() {
        delete agent;
        agent = nullptr;
    }
    void SetUp() override {
        // The SNMP channel is the second entry, so the client has to search the list and cannot
        // take the first.
        WriteIni("[QKAPI]\nPcap=snmp.pcap\n[Net]\nChannels=0x10010002:4,4:2\nSnmpPort=" +
                 std::to_string(agent->Port()) + "\n");
        ASSERT_EQ(1, LoadQkapi(binding, zv::ToU16(QkapiModule().string())));
        ASSERT_EQ(1, BindQkapi(binding));
    }
    void TearDown() override { EXPECT_EQ(1, UnbindQkapi(binding)); }

    // The defaults leave room for a value of 25 bytes and for a name of 19 arcs, since the first
    // of the 20 words holds the count.
    int GetNext(const Oid& name, std::string& value, Oid& returned, size_t capacity = 25, size_t words = 20) {
        // One guard byte past the capacity; the client is told of 25 bytes and must leave the 26th
        // at 0xEE.
        std::vector<uint8_t> buffer(capacity + 1, 0xEE);
        std::vector<uint32_t> names(words, 0xEEEEEEEE);
        uint32_t type = 0;
        size_t length = 0;
        // The entry points into this function's locals, so it is good for this one call.
        zv::snmp::RequestEntry e{name, &type, buffer.data(), capacity, &length, names.data(), words};
        const int r = client.GetNext("Net", binding, e);
        EXPECT_EQ(0xEE, buffer[capacity]) << "written past the value buffer";
        // The client's length decides, not a terminating zero; it stays 0 when nothing was
        // written.
        value.assign(reinterpret_cast<const char*>(buffer.data()), length);
        // names[0] is the number of arcs and the arcs follow it. If the client wrote nothing it is
        // still 0xEEEEEEEE, and the caller's name is left alone.
        if (names[0] <= words - 1) returned.assign(names.begin() + 1, names.begin() + 1 + names[0]);
        return r;
    }

    static snmptest::FakeAgent* agent;
    QkapiBinding binding;
    SnmpClient client;
};
snmptest::FakeAgent* Snmp::agent = nullptr;

TEST_F(Snmp, RepliesTheClientTakesAndRefuses) {
    const Oid row = Extend(kColumn, {1});
    // 25 arcs do not fit into the 19 the name buffer can take, so this reply ends in -3.
    Oid longName = kColumn;
    while (longName.size() < 25) longName.push_back(7);
    struct Case {
        const char* what;
        // 0 is success and a negative result is a refusal by the client. A positive one is an
        // error status: the agent's own, such as 2 for noSuchName, or 5 when the time runs out.
        std::function<std::vector<AgentReply>(const Message&)> script;
        int result;
        const char* value;
    } cases[] = {
        {"the answer", [&](const Message& q) { return std::vector<AgentReply>{{Reply(q.requestId, {{row, "FORM1"}}), false}}; },
         0, "FORM1"},
        {"another id before the right one",
         [&](const Message& q) {
             return std::vector<AgentReply>{{Reply(q.requestId + 1, {{row, "LATE"}}), false},
                                            {Reply(q.requestId, {{row, "RIGHT"}}), false}};
         },
         0, "RIGHT"},
        {"a reply from another port first",
         [&](const Message& q) {
             // The first answer is valid except for its sender, so the port alone has to rule it
             // out. When no other answer follows, the wait ends in 5 as with silence.
             return std::vector<AgentReply>{{Reply(q.requestId, {{row, "OTHER"}}), true},
                                            {Reply(q.requestId, {{row, "AGENT"}}), false}};
         },
         0, "AGENT"},
        {"only from another port", [&](const Message& q) { return std::vector<AgentReply>{{Reply(q.requestId, {{row, "X"}}), true}}; },
         5, ""},
        {"our own request sent back",
         [&](const Message& q) {
             // The sender and the id are right but the PDU is a request. Unlike a foreign id,
             // which is passed over, this ends the exchange at once with -3.
             Bytes same;
             zv::snmp::EncodeMessage(q, same, SIZE_MAX);
             return std::vector<AgentReply>{{same, false}};
         },
         -3, ""},
        {"two bindings for one name",
         [&](const Message& q) { return std::vector<AgentReply>{{Reply(q.requestId, {{row, "A"}, {row, "B"}}), false}}; }, -1, ""},
        {"noSuchName", [&](const Message& q) { return std::vector<AgentReply>{{Reply(q.requestId, {{row, ""}}, 2), false}}; }, 2, ""},
        {"a 25-arc name", [&](const Message& q) { return std::vector<AgentReply>{{Reply(q.requestId, {{longName, "L"}}), false}}; }, -3, ""},
        {"truncated",
         [&](const Message& q) {
             Bytes b = Reply(q.requestId, {{row, "FORM1"}});
             // The message ends with the five bytes of "FORM1"; four fewer leave the "F", while
             // the lengths before it still promise all five.
             b.resize(b.size() - 4);
             return std::vector<AgentReply>{{b, false}};
         },
         -3, ""},
        {"garbled",
         [&](const Message& q) {
             // The value's five bytes come last, so the sixth byte from the end is its length, 5,
             // which becomes 127.
             Bytes b = Reply(q.requestId, {{row, "FORM1"}});
             b[b.size() - 6] = 0x7F;  // the value's length past its binding
             return std::vector<AgentReply>{{b, false}};
         },
         -3, ""},
        {"silence", [](const Message&) { return std::vector<AgentReply>{}; }, 5, ""},
        {"a value longer than the buffer",
         [&](const Message& q) { return std::vector<AgentReply>{{Reply(q.requestId, {{row, std::string(40, 'v')}}), false}}; }, 0,
         "vvvvvvvvvvvvvvvvvvvvvvvvv"},
        {"an empty value", [&](const Message& q) { return std::vector<AgentReply>{{Reply(q.requestId, {{row, ""}}), false}}; }, 0, ""},
    };
    for (auto& c : cases) {
        // The scripts refer to locals of this test while the agent lives on, so every test sets
        // its own script before its first request.
        agent->SetScript(c.script);
        std::string value;
        Oid returned;
        EXPECT_EQ(c.result, GetNext(kColumn, value, returned)) << c.what;
        if (c.result == 0) {
            // A 40-character value arrives cut to the 25 bytes of the buffer and still counts as
            // success.
            EXPECT_EQ(c.value, value) << c.what;
            EXPECT_EQ(row, returned) << c.what;
        }
    }
}

TEST_F(Snmp, RequestsCarryTheCommunityAndAnIdOfTheirOwn) {
    agent->SetScript([](const Message& q) {
        return std::vector<AgentReply>{{Reply(q.requestId, {{Extend(kColumn, {1}), "F"}}), false}};
    });
    // The agent's list grows over the whole suite, so the test counts from where it stands now.
    const size_t before = agent->Requests().size();
    std::string value;
    Oid returned;
    ASSERT_EQ(0, GetNext(kColumn, value, returned));
    ASSERT_EQ(0, GetNext(kColumn, value, returned));
    client.community = "other-community";
    // With a fixed id the client stops making its own, which the other two requests show to be
    // positive and different.
    client.fixedRequestId = 2;
    ASSERT_EQ(0, GetNext(kColumn, value, returned));
    auto requests = agent->Requests();
    ASSERT_EQ(before + 3, requests.size());
    EXPECT_EQ("kestrl", requests[before].community);
    EXPECT_EQ(zv::snmp::kTagGetNextRequest, requests[before].pduType);
    EXPECT_NE(requests[before].requestId, requests[before + 1].requestId);
    EXPECT_GT(requests[before].requestId, 0);
    EXPECT_EQ("other-community", requests[before + 2].community);
    EXPECT_EQ(2, requests[before + 2].requestId);
    // A request past 600 bytes is not sent; a missing name is refused.
    Oid huge = {1, 3};
    while (huge.size() < 127) huge.push_back(0xFFFFFFFF);
    // The first two arcs share one byte and the other 125 take five each, 626 bytes in all, so the
    // name alone is past the limit.
    EXPECT_EQ(1, GetNext(huge, value, returned));
    EXPECT_EQ(-1, GetNext({}, value, returned));
    // Both refusals come before anything is sent, so the agent has still seen just the three
    // requests.
    EXPECT_EQ(before + 3, agent->Requests().size());
}

TEST_F(Snmp, WalksAColumn) {
    // The agent's table: rows keyed by their names, answered in order.
    auto serve = [](std::vector<std::pair<Oid, std::string>> table) {
        // The table is copied into the script, as the parameter is gone once serve returns.
        return [table](const Message& q) {
            const Oid& asked = q.bindings.at(0).name;
            // The first name greater than the one asked for is the answer, so a table has to be in
            // ascending order.
            for (auto& [name, value] : table)
                if (zv::snmp::CompareOids(name, asked) > 0)
                    return std::vector<AgentReply>{{Reply(q.requestId, {{name, value}}), false}};
            // Nothing follows the name asked for: status 2, noSuchName, with the name sent back.
            return std::vector<AgentReply>{{Reply(q.requestId, {{asked, ""}}, 2), false}};
        };
    };
    // The column's name ends in 3; this one lies under 4 and is the first name past the column.
    const Oid after = {1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 41, 1, 1, 4, 1};
    struct Case {
        const char* what;
        std::vector<std::pair<Oid, std::string>> table;
        int result;
        std::vector<std::string> rows;
    } cases[] = {
        {"first name outside the column", {{after, "next column"}}, 0, {}},
        {"indexes of one and of several arcs",
         {{Extend(kColumn, {1}), "FORM1"}, {Extend(kColumn, {2, 7, 9}), "FORM2"}, {Extend(kColumn, {3}), "FORM3"}, {after, "x"}},
         0, {"FORM1", "FORM2", "FORM3"}},
        {"the end of the tree mid-column", {{Extend(kColumn, {1}), "FORM1"}}, 2, {}},
    };
    for (auto& c : cases) {
        agent->SetScript(serve(c.table));
        std::vector<SnmpClient::Row> rows;
        // Leaving the column ends a walk with 0. An error on the way gives its status and no rows,
        // so the FORM1 already read in the last case is dropped.
        EXPECT_EQ(c.result, client.Walk("Net", binding, kColumn, 25, 20, rows)) << c.what;
        std::vector<std::string> values;
        for (auto& r : rows) values.push_back(r.value);
        EXPECT_EQ(c.rows, values) << c.what;
    }
    // A name that does not grow fails the walk (no rows).
    agent->SetScript([](const Message& q) {
        // The first answer is greater than the column's name and is taken; the second request asks
        // for that row and gets it again, which is no progress.
        return std::vector<AgentReply>{{Reply(q.requestId, {{Extend(kColumn, {1}), "same"}}), false}};
    });
    std::vector<SnmpClient::Row> rows;
    EXPECT_EQ(-3, client.Walk("Net", binding, kColumn, 25, 20, rows));
    EXPECT_TRUE(rows.empty());
    // An agent whose column never ends: the walk stops after its row limit.
    agent->SetScript([](const Message& q) {
        Oid next = q.bindings.at(0).name;
        // The bare column name gets a last arc of 0 that then becomes 1; later requests only count
        // it up, so the names keep growing inside the column.
        if (next.size() == kColumn.size()) next.push_back(0);
        ++next.back();
        return std::vector<AgentReply>{{Reply(q.requestId, {{next, "r"}}), false}};
    });
    // Reaching the row limit is a failure, not a short table: -3, and the rows are dropped.
    EXPECT_EQ(-3, client.Walk("Net", binding, kColumn, 25, 20, rows));
    EXPECT_TRUE(rows.empty());
}

TEST(SnmpCommunity, ReadFromTheModelsSettingsKey) {
    const char key[] = "SOFTWARE\\ZAVRO\\PRINTER\\ZAVRO ZV-P4500 Community";
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                             nullptr));
    // The key is there but holds no value yet, so the default community is used.
    EXPECT_EQ("kestrl", ReadCommunityFor("ZAVRO ZV-P4500 Community"));
    struct Case {
        // A stored text is cut to 255 characters, and an empty one counts as not set and gives the
        // default.
        std::string stored, read;
    } cases[] = {{"site-read", "site-read"}, {std::string(300, 'c'), std::string(255, 'c')}, {"", "kestrl"}};
    for (auto& c : cases) {
        // The size given for a REG_SZ value includes the terminating zero, hence the + 1.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "ReadCommunity", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(c.stored.c_str()),
                                                DWORD(c.stored.size() + 1)));
        EXPECT_EQ(c.read, ReadCommunityFor("ZAVRO ZV-P4500 Community"));
    }
    RegCloseKey(k);
    // A model without a key, or a name made up of path steps, ends in the default as well.
    EXPECT_EQ("kestrl", ReadCommunityFor("No Such Model"));
    EXPECT_EQ("kestrl", ReadCommunityFor("..\\..\\Escape"));
}

}  // namespace
