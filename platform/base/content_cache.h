// zv::ContentCache: values worked out from some bytes (a file's text, a
// document, a table's encoding), kept for the process and found again by a
// key and the exact bytes they were made from.
//
// Each key holds the value of one content: a value stored for a key takes
// the place of the key's older one, and a find whose bytes differ in any
// byte (or in length) from the kept ones finds nothing, whatever else (time
// stamps, sizes) says the content is the same.  The cache holds at most a
// fixed number of keys; storing one more drops the key found or stored
// longest ago.  Values are read-only once stored and shared (a find hands
// out the kept value itself); every call may come from any thread.
//
// A cache is meant to live as a function-local static of the module that
// uses it, so that it goes with the module when that is unloaded.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace zv {

template <class Key, class Value>
class ContentCache {
public:
    explicit ContentCache(size_t most) : most_(most == 0 ? 1 : most) {}
    ContentCache(const ContentCache&) = delete;
    ContentCache& operator=(const ContentCache&) = delete;

    // The value kept for the key when it was made from exactly these bytes,
    // or null.
    std::shared_ptr<const Value> Find(const Key& key, std::string_view bytes) {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!(it->key == key)) continue;
            if (std::string_view(it->bytes) != bytes) return nullptr;
            entries_.splice(entries_.begin(), entries_, it);
            return it->value;
        }
        return nullptr;
    }

    // Keeps the value made from these bytes for the key, in place of the
    // key's older value.  A null value, or one that finds no memory to be
    // kept in, is not kept (the next find makes it afresh).
    void Store(Key key, std::string_view bytes, std::shared_ptr<const Value> value) {
        if (!value) return;
        std::list<Entry> made;
        try {
            made.push_back(Entry{std::move(key), std::string(bytes), std::move(value)});
        } catch (const std::bad_alloc&) {
            return;
        }
        std::list<Entry> dropped;  // freed after the lock is let go
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            auto next = std::next(it);
            if (it->key == made.front().key) dropped.splice(dropped.end(), entries_, it);
            it = next;
        }
        entries_.splice(entries_.begin(), made);
        while (entries_.size() > most_) dropped.splice(dropped.end(), entries_, std::prev(entries_.end()));
        ++stored_;
    }

    // Forgets every value (tests).
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.clear();
    }
    // The values stored since the cache was made (tests count the values
    // made afresh with it), and the keys held now.
    size_t Stored() const {
        std::lock_guard<std::mutex> hold(lock_);
        return stored_;
    }
    size_t Size() const {
        std::lock_guard<std::mutex> hold(lock_);
        return entries_.size();
    }

private:
    struct Entry {
        Key key;
        std::string bytes;
        std::shared_ptr<const Value> value;
    };
    const size_t most_;
    mutable std::mutex lock_;
    std::list<Entry> entries_;  // the most recently found or stored first
    size_t stored_ = 0;
};

}  // namespace zv
