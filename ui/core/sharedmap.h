// A map of a UI core 2 table whose copies share one body until one of them
// is written.  Every opening of a printer's UI core copies the kept tables
// into its own (see tableimage.h); most cores read most of those maps and
// write few of them, and a copy of a whole map (a node and its strings per
// entry, freed again when the core goes) was a sixth of a query's work.
//
// Reading goes through const access only (find, begin and end give const
// iterators); every writing call (operator[], emplace, insert, erase, clear,
// edit) first makes the body this copy's own when another copy shares it, so
// a write never reaches another copy, nor the kept table the copy was made
// from.  A const iterator taken before a write of the same map may point into
// the body shared before it: take iterators again after a write.  The kept
// tables are read-only and shared between threads: the shared body is never
// written while shared, and its count of owners is atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <utility>

namespace UICore {

template <class K, class V>
class SharedMap {
public:
    using Map = std::map<K, V>;
    using const_iterator = typename Map::const_iterator;
    using key_type = K;
    using mapped_type = V;
    using value_type = typename Map::value_type;

    SharedMap() = default;
    SharedMap(const Map& m) : body_(m.empty() ? nullptr : std::make_shared<Map>(m)) {}  // NOLINT: a map's copy
    SharedMap& operator=(const Map& m) {
        body_ = m.empty() ? nullptr : std::make_shared<Map>(m);
        return *this;
    }

    const Map& view() const { return body_ ? *body_ : Empty(); }
    operator const Map&() const { return view(); }  // NOLINT: read as the map it is

    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }
    const_iterator find(const K& k) const { return view().find(k); }
    size_t count(const K& k) const { return view().count(k); }
    const V& at(const K& k) const { return view().at(k); }
    size_t size() const { return body_ ? body_->size() : 0; }
    bool empty() const { return !body_ || body_->empty(); }
    bool operator==(const SharedMap& o) const { return view() == o.view(); }

    // The body as this copy's own, to be written.
    Map& edit() {
        if (!body_)
            body_ = std::make_shared<Map>();
        else if (body_.use_count() != 1)
            body_ = std::make_shared<Map>(*body_);
        else  // the last other owner's reads come before this copy's writes
            std::atomic_thread_fence(std::memory_order_acquire);
        return *body_;
    }
    V& operator[](const K& k) { return edit()[k]; }
    template <class... A>
    std::pair<typename Map::iterator, bool> emplace(A&&... a) {
        return edit().emplace(std::forward<A>(a)...);
    }
    size_t erase(const K& k) {
        if (count(k) == 0) return 0;
        return edit().erase(k);
    }
    void clear() { body_.reset(); }

private:
    static const Map& Empty() {
        static const Map empty;
        return empty;
    }
    std::shared_ptr<Map> body_;
};

}  // namespace UICore
