// A map of a UI core 2 table read as one map but kept in two layers: a
// body shared read-only by every copy of the table (what the table held when
// it was loaded), and the entries this copy wrote or removed since, kept
// apart.  The attribute table of a printer's model has some thousand items;
// every data manager's core writes a few dozen of them (the paper sources of
// the device properties, the merged forms), and with one body for the whole
// map (sharedmap.h) the first of those writes copied every item of it, and
// the core's end freed them again.
//
// Reading: get() finds a key in the written layer first (where a removed key
// is held as removed), then in the shared body; merged() puts both together
// as one map, in key order, the map a single body would hold.  Writing
// (operator[], erase) copies an entry of the shared body into the written
// layer before it changes, so a write never reaches the body, nor another
// copy: the written layer is itself shared by copies of the table until one
// of them writes (copy-on-write, as in sharedmap.h).  A reference given by
// get() or operator[] holds until the next write of the map.  The kept
// tables are read-only and shared between threads: neither layer is written
// while shared, and the counts of owners are atomic.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ui/core/sharedmap.h"

namespace UICore {

template <class K, class V>
class LayeredMap {
public:
    using Map = std::map<K, V>;

    LayeredMap() = default;
    LayeredMap(Map m) { Assign(std::move(m)); }  // NOLINT: a map's copy
    LayeredMap& operator=(Map m) {
        Assign(std::move(m));
        return *this;
    }

    // The value of a key, or null when the map has none.
    const V* get(const K& k) const {
        auto it = own_.find(k);
        if (it != own_.end()) return it->second ? &*it->second : nullptr;
        if (base_) {
            auto it = base_->find(k);
            if (it != base_->end()) return &it->second;
        }
        return nullptr;
    }
    size_t count(const K& k) const { return get(k) != nullptr ? 1 : 0; }
    const V& at(const K& k) const {
        const V* v = get(k);
        if (v == nullptr) throw std::out_of_range("LayeredMap::at");
        return *v;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The map itself when nothing was written over the shared body (no copy
    // needed to read it whole), else null.
    const Map* single() const {
        if (!own_.empty()) return nullptr;
        return base_ ? base_.get() : &Empty();
    }
    // read(the whole map), copied into one map only when something was
    // written over the shared body.
    template <class F>
    decltype(auto) readWhole(F&& read) const {
        if (const Map* one = single()) return read(*one);
        const Map both = merged();
        return read(both);
    }
    // Both layers as one map.
    Map merged() const {
        if (own_.empty()) return base_ ? *base_ : Map();
        Map m = base_ ? *base_ : Map();
        for (const auto& [k, v] : own_) {
            if (v)
                m.insert_or_assign(k, *v);
            else
                m.erase(k);
        }
        return m;
    }
    operator Map() const { return merged(); }  // NOLINT: read as the map it is
    bool operator==(const LayeredMap& o) const { return merged() == o.merged(); }

    // The value of a key to be written: the shared body's copied into this
    // copy's written layer first, or a new value when the map has none.
    V& operator[](const K& k) {
        Own& own = own_.edit();
        auto it = own.find(k);
        if (it != own.end()) {
            if (!it->second) {
                it->second.emplace();
                ++size_;
            }
            return *it->second;
        }
        const V* kept = nullptr;
        if (base_) {
            auto b = base_->find(k);
            if (b != base_->end()) kept = &b->second;
        }
        if (kept == nullptr) ++size_;
        auto put = kept != nullptr ? own.emplace(k, *kept) : own.emplace(k, V());
        return *put.first->second;
    }
    size_t erase(const K& k) {
        if (get(k) == nullptr) return 0;
        Own& own = own_.edit();
        if (base_ && base_->count(k) != 0)
            own[k].reset();  // held as removed over the shared body's entry
        else
            own.erase(k);
        --size_;
        return 1;
    }
    void clear() {
        base_.reset();
        own_.clear();
        size_ = 0;
    }

private:
    using Written = SharedMap<K, std::optional<V>>;
    using Own = typename Written::Map;
    static const Map& Empty() {
        static const Map empty;
        return empty;
    }
    void Assign(Map m) {
        own_.clear();
        size_ = m.size();
        if (m.empty())
            base_.reset();
        else
            base_ = std::make_shared<const Map>(std::move(m));
    }
    std::shared_ptr<const Map> base_;
    Written own_;  // the written layer, shared by copies until one writes
    size_t size_ = 0;  // of both layers together
};

}  // namespace UICore
