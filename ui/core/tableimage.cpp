#include "ui/core/tableimage.h"

#include <new>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "platform/base/content_cache.h"

namespace UICore {

namespace {

// A table is kept for its source and its kind: its class and its tag.
struct TableKey {
    std::u16string source;
    std::type_index type;
    std::u16string tag;
    bool operator==(const TableKey&) const = default;
};

TableKey KeyOf(const std::u16string& source, const ICFXClassInfo& t) {
    return TableKey{source, std::type_index(typeid(t)), t.GetTagName()};
}

std::string_view View(const std::vector<BYTE>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Nine tables of a full core and five of a subset, for a handful of models.
// Freed with the module that holds it (a driver module is unloaded and
// loaded again many times in one process).
zv::ContentCache<TableKey, ICFXClassInfo>& TheTables() {
    static zv::ContentCache<TableKey, ICFXClassInfo> tables(48);
    return tables;
}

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
    return TheTables().Find(KeyOf(source, kind), View(bytes));
}

void StoreTableImage(const std::u16string& source, const ICFXClassInfo& loaded, const std::vector<BYTE>& bytes) {
    // One image per file and kind: the image of the file's older content goes.
    try {
        TheTables().Store(KeyOf(source, loaded), View(bytes), CloneAny<ZV_TABLE_KINDS>(loaded));
    } catch (const std::bad_alloc&) {
        // not kept: the next load decodes the file again
    }
}

void ClearTableImages() { TheTables().Clear(); }

size_t TableImagesStored() { return TheTables().Stored(); }

}  // namespace UICore
