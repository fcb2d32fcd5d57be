#include "ui/core/tableimage.h"

#include <list>
#include <mutex>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

namespace UICore {

namespace {

// Nine tables of a full core and five of a subset, for a handful of models.
constexpr size_t kMostTables = 48;

struct Entry {
    std::u16string source;
    const std::type_info* type;
    std::u16string tag;
    std::vector<BYTE> bytes;
    std::shared_ptr<const ICFXClassInfo> table;
};

struct Tables {
    std::mutex lock;
    std::list<Entry> entries;  // most recently stored first
    size_t stored = 0;
};

// Freed with the module that holds it (a driver module is unloaded and
// loaded again many times in one process).
Tables& TheTables() {
    static Tables tables;
    return tables;
}

bool SameKind(const Entry& e, const ICFXClassInfo& t) { return *e.type == typeid(t) && e.tag == t.GetTagName(); }

template <class T>
bool CopyAs(const ICFXClassInfo& from, ICFXClassInfo* to) {
    if (typeid(from) != typeid(T)) return false;
    *static_cast<T*>(to) = static_cast<const T&>(from);
    return true;
}

template <class T>
std::shared_ptr<const ICFXClassInfo> CloneAs(const ICFXClassInfo& from) {
    if (typeid(from) != typeid(T)) return nullptr;
    return std::shared_ptr<const ICFXClassInfo>(new (std::nothrow) T(static_cast<const T&>(from)));
}

template <class... T>
bool CopyAny(const ICFXClassInfo& from, ICFXClassInfo* to) {
    return (CopyAs<T>(from, to) || ...);
}

template <class... T>
std::shared_ptr<const ICFXClassInfo> CloneAny(const ICFXClassInfo& from) {
    std::shared_ptr<const ICFXClassInfo> out;
    ((out = out ? out : CloneAs<T>(from)), ...);
    return out;
}

#define ZV_TABLE_KINDS                                                                                          \
    FunctionInfo, FunctionInfo2, AttributeInfo, AttributeInfo2, HideInfo, RecommendInfo, ProhibitInfo, PriorityInfo, \
        StringInfo, ModelInfo

}  // namespace

bool CopyTable(const ICFXClassInfo& from, ICFXClassInfo* to) {
    if (to == nullptr || typeid(from) != typeid(*to)) return false;
    try {
        return CopyAny<ZV_TABLE_KINDS>(from, to);
    } catch (const std::bad_alloc&) {
        to->Clear();
        return false;
    }
}

std::shared_ptr<const ICFXClassInfo> FindTableImage(const std::u16string& source, const ICFXClassInfo& kind,
                                                    const std::vector<BYTE>& bytes) {
    Tables& tables = TheTables();
    std::lock_guard<std::mutex> hold(tables.lock);
    for (const Entry& e : tables.entries)
        if (e.source == source && SameKind(e, kind)) return e.bytes == bytes ? e.table : nullptr;
    return nullptr;
}

void StoreTableImage(const std::u16string& source, const ICFXClassInfo& loaded, const std::vector<BYTE>& bytes) {
    std::shared_ptr<const ICFXClassInfo> copy;
    Entry entry{source, &typeid(loaded), loaded.GetTagName(), {}, nullptr};
    try {
        copy = CloneAny<ZV_TABLE_KINDS>(loaded);
        if (!copy) return;
        entry.bytes = bytes;
        entry.table = std::move(copy);
    } catch (const std::bad_alloc&) {
        return;  // not kept: the next load decodes the file again
    }
    Tables& tables = TheTables();
    std::lock_guard<std::mutex> hold(tables.lock);
    // One image per file and kind: the image of the file's older content goes.
    tables.entries.remove_if([&](const Entry& e) { return e.source == entry.source && SameKind(e, loaded); });
    tables.entries.push_front(std::move(entry));
    while (tables.entries.size() > kMostTables) tables.entries.pop_back();
    ++tables.stored;
}

void ClearTableImages() {
    Tables& tables = TheTables();
    std::lock_guard<std::mutex> hold(tables.lock);
    tables.entries.clear();
}

size_t TableImagesStored() {
    Tables& tables = TheTables();
    std::lock_guard<std::mutex> hold(tables.lock);
    return tables.stored;
}

}  // namespace UICore
