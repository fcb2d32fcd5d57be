#include "platform/base/content_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Cache = zv::ContentCache<std::string, int>;

std::shared_ptr<const int> Of(int v) { return std::make_shared<const int>(v); }

// The value found for each key, -1 for none.
std::vector<int> Found(Cache& cache, const std::vector<std::pair<std::string, std::string>>& looks) {
    std::vector<int> out;
    for (const auto& [key, bytes] : looks) {
        auto v = cache.Find(key, bytes);
        out.push_back(v ? *v : -1);
    }
    return out;
}

}  // namespace

TEST(ContentCache, FindsAKeyOnlyWithTheBytesItsValueWasMadeFrom) {
    struct Case {
        const char* name;
        std::string key, bytes;
        int want;
    };
    Cache cache(4);
    cache.Store("a", std::string("abc\0d", 5), Of(1));
    cache.Store("b", "", Of(2));
    const Case cases[] = {
        {"same key and bytes", "a", std::string("abc\0d", 5), 1},
        {"a byte changed after a zero", "a", std::string("abc\0e", 5), -1},
        {"shorter", "a", "abc", -1},
        {"longer", "a", std::string("abc\0dd", 6), -1},
        {"another key with the bytes", "c", std::string("abc\0d", 5), -1},
        {"empty bytes kept", "b", "", 2},
        {"empty bytes against some", "b", "x", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(cache, {{c.key, c.bytes}}), std::vector<int>{c.want}) << c.name;

    // A key stored again holds the new content only; the older one is gone.
    cache.Store("a", "new", Of(3));
    EXPECT_EQ(Found(cache, {{"a", "new"}, {"a", std::string("abc\0d", 5)}}), (std::vector<int>{3, -1}));
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Stored(), 3u);
    // A null value is not kept and leaves the key's value as it was.
    cache.Store("a", "other", nullptr);
    EXPECT_EQ(Found(cache, {{"a", "new"}}), std::vector<int>{3});
    // The value handed out is the kept one, and outlives the cache's copy.
    auto held = cache.Find("a", "new");
    EXPECT_EQ(held.get(), cache.Find("a", "new").get());
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(*held, 3);
    EXPECT_EQ(cache.Stored(), 3u) << "the count of values made lives on";
}

TEST(ContentCache, DropsTheKeyFoundOrStoredLongestAgo) {
    Cache cache(3);
    cache.Store("a", "1", Of(1));
    cache.Store("b", "2", Of(2));
    cache.Store("c", "3", Of(3));
    // A find makes a key the newest; a failed find (other bytes) does not.
    ASSERT_TRUE(cache.Find("a", "1"));
    ASSERT_FALSE(cache.Find("b", "x"));
    cache.Store("d", "4", Of(4));  // b goes
    EXPECT_EQ(Found(cache, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}), (std::vector<int>{1, -1, 3, 4}));
    // Order now (newest first): d, c, a.  Storing a key again makes it the
    // newest without dropping another.
    cache.Store("a", "1", Of(5));
    EXPECT_EQ(cache.Size(), 3u);
    cache.Store("e", "5", Of(6));  // c goes
    EXPECT_EQ(Found(cache, {{"a", "1"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}), (std::vector<int>{5, -1, 4, 6}));

    Cache one(1);  // a cache of one key keeps the last value stored
    one.Store("a", "1", Of(1));
    one.Store("b", "2", Of(2));
    EXPECT_EQ(Found(one, {{"a", "1"}, {"b", "2"}}), (std::vector<int>{-1, 2}));
}

TEST(ContentCache, KeysOfSeveralPartsCompareWhole) {
    struct Key {
        std::u16string source;
        int kind;
        bool operator==(const Key&) const = default;
    };
    zv::ContentCache<Key, std::string> cache(8);
    cache.Store({u"f", 1}, "bytes", std::make_shared<const std::string>("one"));
    cache.Store({u"f", 2}, "bytes", std::make_shared<const std::string>("two"));
    EXPECT_EQ(*cache.Find({u"f", 1}, "bytes"), "one");
    EXPECT_EQ(*cache.Find({u"f", 2}, "bytes"), "two");
    EXPECT_FALSE(cache.Find({u"g", 1}, "bytes"));
}

// Threads finding and storing at once: every value found is the one made
// from the bytes asked for (the sanitizer build checks the memory too). Each
// thread asks for a key twice in a row, so values are found however the
// threads take turns (even one after the other, as on a busy machine); six
// keys for a cache of four, and a key's bytes change every round of them.
TEST(ContentCache, ThreadsFindAndStoreAtOnce) {
    Cache cache(4);
    std::atomic<int> wrong{0}, found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const int n = (i / 2 + t) % 6;
                const int value = n * 10 + (i / 12) % 2;
                const std::string key(1, char('a' + n)), bytes = std::to_string(value);
                if (auto v = cache.Find(key, bytes)) {
                    ++found;
                    if (*v != value) ++wrong;
                } else {
                    cache.Store(key, bytes, Of(value));
                }
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(found.load(), 0);
    EXPECT_LE(cache.Size(), 4u);
}
