// UICore::LayeredMap: read as one map, whatever its copies write.
#include "ui/core/layeredmap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using UICore::LayeredMap;
using Model = std::map<int, std::u16string>;

void ExpectSame(const LayeredMap<int, std::u16string>& m, const Model& model, const char* what) {
    EXPECT_EQ(m.merged(), model) << what;
    EXPECT_EQ(m.size(), model.size()) << what;
    for (int k = -1; k <= 41; ++k) {
        const std::u16string* v = m.get(k);
        auto it = model.find(k);
        ASSERT_EQ(v != nullptr, it != model.end()) << what << ", key " << k;
        if (v != nullptr) {
            EXPECT_EQ(*v, it->second) << what << ", key " << k;
        }
    }
}

// Three copies (the kept table, a core's copy of it, and a copy of that
// core's written table) take random writes and removals, each held against
// a plain map doing the same: every copy reads what its own map holds, and
// no write of one reaches another.
TEST(LayeredMap, EveryCopyReadsItsOwnWritesOnly) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        Model kept;
        for (int k = 0; k < 40; k += 1 + int(random() % 3)) kept[k] = u"k" + std::u16string(1, char16_t(u'a' + k % 26));
        const LayeredMap<int, std::u16string> table(kept);
        std::vector<LayeredMap<int, std::u16string>> copies{table};
        std::vector<Model> models{kept};
        for (int step = 0; step < 60; ++step) {
            // Now and then the last copy is copied (a snapshot of a core).
            if (step % 20 == 10) {
                copies.push_back(copies.back());
                models.push_back(models.back());
            }
            const size_t which = random() % copies.size();
            const int key = int(random() % 41);
            switch (random() % 3) {
                case 0:
                    copies[which][key] = u"w" + std::u16string(1, char16_t(u'0' + step % 10));
                    models[which][key] = u"w" + std::u16string(1, char16_t(u'0' + step % 10));
                    break;
                case 1:
                    copies[which][key] += u"+";
                    models[which][key] += u"+";
                    break;
                default:
                    EXPECT_EQ(copies[which].erase(key), models[which].erase(key)) << "key " << key;
            }
        }
        for (size_t i = 0; i < copies.size(); ++i) ExpectSame(copies[i], models[i], "a copy");
        ExpectSame(table, kept, "the kept table");
    }
}

TEST(LayeredMap, RemovedKeysAndClearing) {
    LayeredMap<int, std::u16string> m(Model{{1, u"one"}, {2, u"two"}});
    EXPECT_EQ(m.erase(1), 1u);
    EXPECT_EQ(m.erase(1), 0u) << "removed already";
    EXPECT_EQ(m.erase(9), 0u) << "never there";
    EXPECT_EQ(m.count(1), 0u);
    EXPECT_EQ(m[1], u"") << "written again after its removal: a new value";
    EXPECT_EQ(m.size(), 2u);
    EXPECT_THROW(m.at(9), std::out_of_range);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(m.merged().empty());
    EXPECT_EQ(m.get(2), nullptr);
}

}  // namespace
