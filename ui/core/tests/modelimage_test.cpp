// The shared image of a model document: cores opened on the same file (or
// on a file of the same bytes) take their elements from one image and end
// up as a core that read the document itself; a file changed in place (same
// length, its time stamps put back) gets a new image; a handler whose
// document changes leaves the image and no longer offers the bytes it
// parsed as its document; the model items kept with an image answer as the
// document's query does, and a changed model is seen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "ui/core/modelimage.h"
#include "ui/core/modelinfo.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"

using namespace UICore;
using uicore_test::FixedFilePath;

namespace {

// A core whose handler reads the document itself: a derived handler never
// uses the image.
class OwnReader : public CModelInfoHandler {};
class OwnModelInfo : public CModelInfo {
public:
    CModelInfoHandler* CreateHandler() override { return new OwnReader(); }
};
class OwnCore : public CUICore {
public:
    CModelInfo* CreateModelInfo() override { return new OwnModelInfo(); }
};

std::string Dump(const CCoreBaseInfo* e) {
    std::string out = "<" + zv::ToUtf8(e->Tag());
    for (int i = 0; i < e->AttributeCount(); ++i)
        out += " " + zv::ToUtf8(e->AttributeAt(i)->first) + "=" + zv::ToUtf8(e->AttributeAt(i)->second);
    out += ">" + zv::ToUtf8(e->Text());
    for (const CCoreBaseInfo* c : e->Children()) out += Dump(c);
    return out + "</>";
}

// Every function of the model: its element, kind, items and current item,
// and what the rules say of each item.
std::map<DWORD, std::string> State(CUICore& core, const std::vector<DWORD>& fids) {
    std::map<DWORD, std::string> out;
    for (DWORD fid : fids) {
        CCoreFunction* fn = core.FindFunction(fid);
        if (fn == nullptr) continue;
        std::string s = Dump(fn) + " kind " + std::to_string(fn->Kind());
        std::vector<CCoreItemInfo*> items;
        core.GetItems(fid, items);
        for (const CCoreItemInfo* item : items) {
            LONG id = 0;
            item->GetId(&id);
            s += Dump(item) + " rules " + std::to_string(core.CheckItemRules(item)) + ";";
        }
        DWORD current = 0;
        core.GetCurrentItemId(fid, &current);
        out[fid] = s + " current " + std::to_string(current);
    }
    return out;
}

std::vector<DWORD> FunctionIds(const std::filesystem::path& model) {
    FixedFilePath path(model);
    OwnCore core;
    EXPECT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
    std::vector<DWORD> fids;
    for (DWORD fid = 0; fid < 20000; ++fid)
        if (core.FindFunction(fid) != nullptr) fids.push_back(fid);
    return fids;
}

class ModelImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearModelImages();
        dir = uicore_test::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        model = dir / "model.xml";
        uicore_test::WriteFile(model, uicore_test::ReadFile(uicore_test::SampleModel()));
    }
    void TearDown() override { ClearModelImages(); }
    std::filesystem::path dir, model;
};

TEST_F(ModelImageTest, CoresOfOneFileShareAnImageAndMatchACoreReadingTheDocument) {
    const std::vector<DWORD> fids = FunctionIds(model);
    ASSERT_GT(fids.size(), 100u);
    FixedFilePath path(model);
    OwnCore reference;
    ASSERT_TRUE(reference.Initialize(&path, nullptr, nullptr, nullptr));
    EXPECT_FALSE(reference.ModelInformation()->BaseHandler()->UsesImage());

    const size_t before = ModelImagesStored();
    CUICore first, second;
    ASSERT_TRUE(first.Initialize(&path, nullptr, nullptr, nullptr));
    ASSERT_TRUE(second.Initialize(&path, nullptr, nullptr, nullptr));
    EXPECT_EQ(ModelImagesStored(), before + 1) << "the second core finds the first one's image";
    EXPECT_TRUE(second.ModelInformation()->BaseHandler()->UsesImage());
    const auto expected = State(reference, fids);
    EXPECT_EQ(State(first, fids), expected);
    EXPECT_EQ(State(second, fids), expected);

    // A change in one core stays in it: the image hands out copies.
    std::vector<CCoreItemInfo*> items;
    ASSERT_TRUE(first.GetItems(fids[0], items));
    ASSERT_FALSE(items.empty());
    items[0]->SetAttribute(nullptr, u"zz", u"changed");
    CUICore third;
    ASSERT_TRUE(third.Initialize(&path, nullptr, nullptr, nullptr));
    EXPECT_EQ(State(third, fids), expected);

    // The same bytes under another name share the image; a file whose bytes
    // change and come back finds the image of those bytes again.
    const std::filesystem::path copy = dir / "copy.xml";
    uicore_test::WriteFile(copy, uicore_test::ReadFile(model));
    FixedFilePath copyPath(copy);
    CUICore fourth;
    ASSERT_TRUE(fourth.Initialize(&copyPath, nullptr, nullptr, nullptr));
    EXPECT_TRUE(fourth.ModelInformation()->BaseHandler()->UsesImage());
    EXPECT_EQ(State(fourth, fids), expected);
    uicore_test::WriteFile(copy, uicore_test::ReadFile(model) + "\n");
    CUICore fifth;
    ASSERT_TRUE(fifth.Initialize(&copyPath, nullptr, nullptr, nullptr));
    EXPECT_EQ(ModelImagesStored(), before + 2) << "the changed copy's bytes make an image of their own";
    uicore_test::WriteFile(copy, uicore_test::ReadFile(model));
    CUICore sixth;
    ASSERT_TRUE(sixth.Initialize(&copyPath, nullptr, nullptr, nullptr));
    EXPECT_EQ(ModelImagesStored(), before + 2);
    EXPECT_EQ(State(sixth, fids), expected);
}

TEST_F(ModelImageTest, AFileChangedInPlaceIsReadAgain) {
    // Two models of one length: function 100's default item differs.
    auto text = [](const char* selected) {
        return std::string("<n xmlns=\"http://schemas.zavro.example/printschema/tessel/v100\"><g>"
                           "<F a=\"100\" n=\"0\"><E a=\"1\"") +
               (selected[0] == '1' ? " A=\"l\"" : "") + "/><E a=\"2\"" + (selected[0] == '2' ? " A=\"l\"" : "") +
               "/></F></g><j><F a=\"100\"/></j><k/></n>";
    };
    uicore_test::WriteFile(model, text("1"));
    struct stat st {};
    ASSERT_EQ(stat(model.c_str(), &st), 0);
    FixedFilePath path(model);
    DWORD id = 0;
    {
        CUICore core;
        ASSERT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
        ASSERT_TRUE(core.ModelInformation()->BaseHandler()->UsesImage());
        ASSERT_TRUE(core.GetCurrentItemId(100, &id));
        EXPECT_EQ(id, 1u);
    }
    // The same length and, put back, the same time stamps.
    uicore_test::WriteFile(model, text("2"));
    const utimbuf times{st.st_atime, st.st_mtime};
    ASSERT_EQ(utime(model.c_str(), &times), 0);
    {
        CUICore core;
        ASSERT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
        ASSERT_TRUE(core.GetCurrentItemId(100, &id));
        EXPECT_EQ(id, 2u) << "the changed file's default";
    }
    // A longer file, and a file that no longer reads.
    uicore_test::WriteFile(model, text("2") + "\n<!-- more -->\n");
    {
        CUICore core;
        ASSERT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
        ASSERT_TRUE(core.GetCurrentItemId(100, &id));
        EXPECT_EQ(id, 2u);
    }
    uicore_test::WriteFile(model, "<n><g>");
    CUICore broken;
    EXPECT_EQ(broken.Initialize(&path, nullptr, nullptr, nullptr), 0);
}

TEST_F(ModelImageTest, ModelsWithoutAPartReadTheDocumentAsBefore) {
    // No rules section: the image cannot hold the model, the core reads the
    // document as it goes.
    uicore_test::WriteFile(model, "<n xmlns=\"http://schemas.zavro.example/printschema/tessel/v100\"><g>"
                                  "<F a=\"7\" n=\"0\"><E a=\"1\"/><E a=\"2\" A=\"l\"/></F></g></n>");
    FixedFilePath path(model);
    CUICore core;
    ASSERT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
    EXPECT_FALSE(core.ModelInformation()->BaseHandler()->UsesImage());
    DWORD id = 0;
    ASSERT_TRUE(core.GetCurrentItemId(7, &id));
    EXPECT_EQ(id, 2u);
}

TEST_F(ModelImageTest, AHandlerWhoseDocumentChangesLeavesTheImage) {
    uicore_test::WriteFile(model, "<n xmlns=\"http://schemas.zavro.example/printschema/tessel/v100\"><g>"
                                  "<F a=\"7\" n=\"0\"><E a=\"1\"/><E a=\"2\"/></F>"
                                  "<F a=\"8\" n=\"0\"><E a=\"3\"/></F></g><j/><k/></n>");
    // Items stored into the document, then read: as a handler reading the
    // document itself reads them.
    auto run = [&](CModelInfoHandler& handler, bool image) {
        EXPECT_EQ(handler.Load(zv::ToU16(model.string()).c_str(), nullptr), 0);
        EXPECT_EQ(handler.UsesImage(), image);
        // The bytes the document was parsed from stand for it until it
        // changes (the plain handler's loads only).
        if (image) {
            EXPECT_EQ(handler.ParsedBytes() ? *handler.ParsedBytes() : "(none)", uicore_test::ReadFile(model));
        } else {
            EXPECT_EQ(handler.ParsedBytes(), nullptr);
        }
        FunctionMap functions;
        EXPECT_TRUE(handler.LoadFunctions(functions, nullptr));
        CCoreItemInfo item;
        item.SetTagName(u"E");
        item.SetAttribute(nullptr, u"a", u"9");
        EXPECT_TRUE(handler.StoreFunctionItems(7, {&item}, -1, 0));
        EXPECT_FALSE(handler.UsesImage());
        EXPECT_EQ(handler.ParsedBytes(), nullptr);
        std::string out;
        for (DWORD fid : {7u, 8u, 9u}) {
            std::vector<CCoreItemInfo*> items;
            out += std::to_string(fid) + ":" + std::to_string(handler.LoadItems(fid, items));
            for (CCoreItemInfo* i : items) {
                out += Dump(i);
                delete i;
            }
            out += ";";
        }
        return out;
    };
    CModelInfoHandler shared;
    OwnReader own;
    const std::string got = run(shared, true);
    EXPECT_EQ(got, run(own, false));
    EXPECT_NE(got.find("<E a=3>"), std::string::npos) << got;
}

std::string DumpOrNone(const CCoreBaseInfo* e) { return e != nullptr ? Dump(e) : "(none)"; }

TEST_F(ModelImageTest, KeptModelItemsAnswerAsTheDocumentsQuery) {
    // Repeated function ids, an id written with a leading zero and an element
    // of another tag under "g": the query's answers, not the image's.
    const std::string fixture =
        "<n xmlns=\"http://schemas.zavro.example/printschema/tessel/v100\"><g>"
        "<F a=\"7\" n=\"2\"><E a=\"0\" A=\"l\"><x>5</x><y>five</y></E><E a=\"1\"><x>6</x></E></F>"
        "<F a=\"7\" n=\"2\"><E a=\"2\"><x>7</x></E></F>"
        "<F a=\"08\" n=\"0\"><E a=\"1\"><x>8</x></E></F>"
        "<Q a=\"9\"><E a=\"1\"><x>9</x></E></Q>"
        "<F a=\"10\" n=\"0\"><E a=\"01\"/><E a=\"1\"><x>10</x></E><E a=\"1\"><x>11</x></E></F></g><j/><k/></n>";
    for (const std::string& text : {uicore_test::ReadFile(uicore_test::SampleModel()), fixture}) {
        uicore_test::WriteFile(model, text);
        ClearModelImages();
        const std::u16string p = zv::ToU16(model.string());
        CModelInfoHandler first, second;
        OwnReader own;
        ASSERT_EQ(first.Load(p.c_str(), nullptr), 0);
        ASSERT_EQ(second.Load(p.c_str(), nullptr), 0);
        ASSERT_EQ(own.Load(p.c_str(), nullptr), 0);
        ASSERT_TRUE(first.UsesImage());
        std::vector<DWORD> fids = FunctionIds(model);
        for (DWORD fid = 0; fid < 12; ++fid) fids.push_back(fid);
        std::vector<std::pair<DWORD, LONG>> keys;
        for (DWORD fid : fids)
            for (LONG iid : {-1, 0, 1, 2, 3, 8, 300}) keys.push_back({fid, iid});
        size_t found = 0;
        for (const auto& [fid, iid] : keys) {
            std::unique_ptr<CCoreItemInfo> query(own.LoadItemInfo(fid, iid));
            const std::shared_ptr<const CCoreItemInfo> kept = first.ModelItem(fid, iid);
            ASSERT_EQ(DumpOrNone(kept.get()), DumpOrNone(query.get())) << fid << "/" << iid;
            EXPECT_EQ(second.ModelItem(fid, iid), kept) << "a handler of the same bytes finds the kept item";
            found += query != nullptr;
        }
        EXPECT_GT(found, 3u);
        // The root information: a copy of the kept one for each caller, as
        // the document gives it, whatever an earlier caller did with its own.
        std::unique_ptr<CCoreBaseInfo> root(first.GetRootInfo());
        const std::string expected = DumpOrNone(std::unique_ptr<CCoreBaseInfo>(own.GetRootInfo()).get());
        EXPECT_EQ(DumpOrNone(root.get()), expected);
        if (root) {
            root->SetAttribute(nullptr, u"a", u"changed");
            root->AppendChild(new CCoreBaseInfo());
        }
        EXPECT_EQ(DumpOrNone(std::unique_ptr<CCoreBaseInfo>(second.GetRootInfo()).get()), expected);
    }
}

TEST_F(ModelImageTest, ModelValuesFollowAChangedModel) {
    auto write = [&](const char* x) {
        uicore_test::WriteFile(model, std::string("<n xmlns=\"http://schemas.zavro.example/printschema/tessel/v100\">"
                                                  "<i><q v=\"") +
                                          x + "\"/></i><g><F a=\"7\" n=\"2\"><E a=\"0\" A=\"l\"><x>" + x +
                                          "</x><y>y" + x + "</y></E></F></g><j/><k/></n>");
    };
    auto values = [&]() {
        FixedFilePath path(model);
        CUICore core;
        EXPECT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
        EXPECT_TRUE(core.SetCurrentItemXValue(7, 99));
        LONG x = 0;
        std::u16string y;
        EXPECT_TRUE(core.GetCurrentItemXValue(7, &x, 1));
        EXPECT_TRUE(core.GetCurrentItemYString(7, &y, 1));
        std::unique_ptr<CCoreBaseInfo> root(core.ModelInformation()->BaseHandler()->GetRootInfo());
        return std::to_string(x) + " " + zv::ToUtf8(y) + " " + std::to_string(core.IsDefaultValue(7)) + " " +
               DumpOrNone(root.get());
    };
    write("5");
    EXPECT_EQ(values(), "5 y5 0 <i><q v=5></></>");
    EXPECT_EQ(values(), "5 y5 0 <i><q v=5></></>") << "the kept item of the same model";
    write("6");
    EXPECT_EQ(values(), "6 y6 0 <i><q v=6></></>") << "a changed model's own value";
    write("5");
    EXPECT_EQ(values(), "5 y5 0 <i><q v=5></></>");

    // A handler whose document changes answers from the changed document.
    const std::u16string p = zv::ToU16(model.string());
    CModelInfoHandler stored;
    ASSERT_EQ(stored.Load(p.c_str(), nullptr), 0);
    ASSERT_TRUE(stored.ModelItem(7, 0));
    CCoreItemInfo item;
    item.SetTagName(u"E");
    item.SetAttribute(nullptr, u"a", u"0");
    ASSERT_TRUE(stored.StoreFunctionItems(7, {&item}, -1, 0));
    const std::shared_ptr<const CCoreItemInfo> after = stored.ModelItem(7, 0);
    ASSERT_TRUE(after);
    LONG x = 0;
    EXPECT_FALSE(after->GetXValue(&x)) << "the stored item has no value";

    CModelInfoHandler handed;
    ASSERT_EQ(handed.Load(p.c_str(), nullptr), 0);
    ASSERT_TRUE(handed.ModelItem(7, 0));
    zv::xml::Node g;
    ASSERT_EQ(handed.DomDocument().selectSingleNode(u"//g", &g), S_OK);
    zv::xml::Node f;
    ASSERT_EQ(g.get_firstChild(&f), S_OK);
    ASSERT_EQ(g.removeChild(f), S_OK);
    EXPECT_FALSE(handed.ModelItem(7, 0)) << "the document changed through DomDocument";
    CModelInfoHandler fresh;
    ASSERT_EQ(fresh.Load(p.c_str(), nullptr), 0);
    EXPECT_TRUE(fresh.ModelItem(7, 0)) << "the file's own handlers still find it";
}

}  // namespace
