// The core elements of the XML UI core: small XML-like elements (a tag, a list
// of attribute name/value pairs, a text and an ordered list of children) that
// hold a printer model's functions, items and rules in memory, the prohibit
// entry with its condition index, and the item snapshot.
//
// All names, values and texts are UTF-16.  Tags and attribute names compare
// exactly (case-sensitive).  Results are 1 for success and 0 for failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

namespace UICore {

// The tags of the model vocabulary.
inline constexpr const WCHAR* kTagItem = u"E";        // item, condition, relation entry
inline constexpr const WCHAR* kTagHide = u"H";        // hide rule
inline constexpr const WCHAR* kTagDisable = u"D";     // disable rule
inline constexpr const WCHAR* kTagClause = u"C";      // clause of a rule
inline constexpr const WCHAR* kTagRelation = u"R";    // relation of an item
inline constexpr const WCHAR* kTagMessage = u"M";     // replacement of a prohibit entry
inline constexpr const WCHAR* kTagX = u"x";           // number value
inline constexpr const WCHAR* kTagY = u"y";           // string value
inline constexpr const WCHAR* kTagZ = u"z";           // display name
inline constexpr const WCHAR* kTagAi = u"ai";         // further text of an item

// Attribute names.
inline constexpr const WCHAR* kAttrId = u"a";
inline constexpr const WCHAR* kAttrFunction = u"b";
inline constexpr const WCHAR* kAttrSelected = u"A";
inline constexpr const WCHAR* kAttrHidden = u"h";
inline constexpr const WCHAR* kAttrDisabled = u"i";
inline constexpr const WCHAR* kAttrUser = u"k";
inline constexpr const WCHAR* kAttrNegate = u"C";
inline constexpr const WCHAR* kAttrString = u"j";
inline constexpr const WCHAR* kAttrAq = u"aq";
inline constexpr const WCHAR* kAttrInsertPoint = u"o";
inline constexpr const WCHAR* kAttrKind = u"n";
inline constexpr const WCHAR* kAttrMin = u"s";
inline constexpr const WCHAR* kAttrMax = u"ak";
inline constexpr const WCHAR* kAttrStringExtra = u"f";

// The vocabulary's yes and no.
inline constexpr const WCHAR* kYes = u"l";
inline constexpr const WCHAR* kNo = u"m";

// Parses an attribute value as the element operations do: automatic base
// ("0x" hexadecimal, leading "0" octal, otherwise decimal), stopping at the
// first character that does not fit.  The value keeps all 32 bits: "0xFFFF0000"
// and "4294901760" give the bit pattern 0xFFFF0000.
LONG ParseCoreInt(const WCHAR* text);

class CCoreBaseInfo : public CErrorTrap {
public:
    using Attribute = std::pair<std::u16string, std::u16string>;
    using TagIndex = std::multimap<std::u16string, CCoreBaseInfo*>;

    CCoreBaseInfo();
    ~CCoreBaseInfo() override;
    CCoreBaseInfo(const CCoreBaseInfo&) = delete;
    CCoreBaseInfo& operator=(const CCoreBaseInfo&) = delete;

    // Children (the parent owns them).
    int AppendChild(CCoreBaseInfo* child);
    int RemoveChild(CCoreBaseInfo* child);
    // Removes the child without destroying it; the caller takes ownership.
    int DetachChild(CCoreBaseInfo* child);
    const std::vector<CCoreBaseInfo*>& Children() const { return children_; }
    // The first child with the tag, or null.
    CCoreBaseInfo* FindChild(const WCHAR* tag) const;

    // Tag and text.
    int SetTagName(const WCHAR* tag);
    int HasTag(const WCHAR* tag) const;
    const std::u16string& Tag() const { return tag_; }
    const std::u16string& Text() const { return text_; }
    int GetText(const WCHAR* tag, WCHAR* buffer, int size) const;
    int SetText(const WCHAR* tag, const WCHAR* text);

    // Attributes.
    int GetAttribute(const WCHAR* tag, const WCHAR* name, WCHAR* buffer, int size) const;
    int GetAttributeInt(const WCHAR* tag, const WCHAR* name, LONG* out) const;
    int SetAttribute(const WCHAR* tag, const WCHAR* name, const WCHAR* value);
    int SetAttributeInt(const WCHAR* tag, const WCHAR* name, LONG value);
    int AddAttribute(const WCHAR* name, const WCHAR* value);
    int RemoveAttribute(const WCHAR* name);
    int AttributeCount() const { return count_; }
    int AttributeBlocks() const { return blocks_; }
    const Attribute* AttributeAt(int index) const;
    // The value of the first attribute with the name, or null.
    const std::u16string* FindAttribute(const WCHAR* name) const;
    // 1 when the first attribute with the name has exactly the value.
    int AttributeEquals(const WCHAR* name, const WCHAR* value) const;

    int IndexChildrenByTag(TagIndex& out) const;
    int CopyFrom(const CCoreBaseInfo* source);
    // Makes the element equal to the source as CopyFrom does, but in the
    // storage it has: nothing is written when the two are already alike, and
    // attributes and children are overwritten in place where their numbers
    // match (a new copy only where they differ).  Pointers to the children
    // stay valid in the first two cases.
    int AssignFrom(const CCoreBaseInfo* source);
    // 1 when tag, text, attributes (in order) and children (recursively) are
    // alike.
    int SameAs(const CCoreBaseInfo* other) const;
    CCoreBaseInfo* FindChildH() const;
    CCoreBaseInfo* FindChildD() const;
    int GetRelations(std::vector<CCoreBaseInfo*>& out) const;

    // Shorthands over the vocabulary.
    int GetId(LONG* out) const;
    // The first id attribute's whole value as a number (GetId reads at most
    // 255 characters of it); 0 when there is no id attribute.  Kept until
    // the attributes change, as GetId's answer.
    int GetIdValue(LONG* out) const;
    int IsSelected() const;
    int IsUserItem() const;
    int GetJValue(LONG* out) const;
    int GetAqValue(LONG* out) const;
    int GetXValue(LONG* out) const;
    int GetXValueReal(double* out) const;
    int SetXValue(LONG value);
    int SetXValueReal(double value);
    int GetYString(std::u16string* out) const;
    int GetZText(std::u16string* out) const;
    int GetAttributeString(std::u16string* out) const;

    // Set by the function whose item list holds this item (null when none):
    // the counter it keeps of changes to its items' ids.
    void WatchId(uint64_t* changes) { idChanges_ = changes; }

private:
    CCoreBaseInfo* ResolveTarget(const WCHAR* tag) const;
    int ReadChildText(const WCHAR* tag, std::u16string* out) const;

    // Every change of the attributes forgets GetId's answer, worked out again
    // at its next call; a change that may touch the id ("a") also raises the
    // counter of the function listing the item, whose index of items by id
    // then is built again.
    // The pairs to write: made when there are none, copied when another
    // element shares them; null when that cannot be allocated.
    std::vector<Attribute>* OwnAttributes();
    void ForgetId(bool idMayChange) {
        id_.store(kIdUnknown, std::memory_order_relaxed);
        idValue_.store(kIdUnknown, std::memory_order_relaxed);
        if (idMayChange && idChanges_ != nullptr) ++*idChanges_;
    }
    static bool IsIdName(const WCHAR* name) { return name != nullptr && std::u16string_view(name) == kAttrId; }
    static constexpr int64_t kIdUnknown = INT64_MIN;
    static constexpr int64_t kIdNone = INT64_MIN + 1;

    // The pairs in order (count_ of them; none made while there are none),
    // shared by the copies of an element (CopyFrom, AssignFrom) until one
    // of them writes: every write goes through OwnAttributes, which makes
    // them the writer's own first.  blocks_ counts the blocks of five the
    // element has taken.
    std::shared_ptr<std::vector<Attribute>> attributes_;
    mutable std::atomic<int64_t> id_{kIdUnknown};
    mutable std::atomic<int64_t> idValue_{kIdUnknown};
    uint64_t* idChanges_ = nullptr;
    int32_t count_ = 0;
    int32_t blocks_ = 0;
    std::vector<CCoreBaseInfo*> children_;
    std::u16string text_;
    std::u16string tag_;
};

// One choice of a function.
class CCoreItemInfo : public CCoreBaseInfo {
public:
    CCoreItemInfo() = default;
    ~CCoreItemInfo() override = default;
};

// One prohibit entry: its "E" conditions indexed by (function, item) and its
// "M" replacement.  Both point at children of the entry.
class CCoreProhibitInfo : public CCoreBaseInfo {
public:
    using Key = std::pair<DWORD, LONG>;
    using ConditionMap = std::map<Key, CCoreBaseInfo*>;

    CCoreProhibitInfo() = default;
    ~CCoreProhibitInfo() override = default;

    int IndexConditions();
    const ConditionMap& Conditions() const { return conditions_; }
    CCoreBaseInfo* Replacement() const { return replacement_; }

private:
    ConditionMap conditions_;
    CCoreBaseInfo* replacement_ = nullptr;
};

// Gives a snapshot the entry of a function that it takes only when asked
// for: the function's current item (its list loaded for it), or null.
class ISnapshotSource {
public:
    virtual CCoreBaseInfo* SnapshotEntry(DWORD fid) = 0;

protected:
    ~ISnapshotSource() = default;
};

// A snapshot of items: one item per function.  With owns-items 1 the items are
// private deep copies destroyed with the snapshot; with 0 they belong to the
// functions' lists.
class CCoreDevmode {
public:
    explicit CCoreDevmode(int ownsItems = 0) : ownsItems_(ownsItems) {}
    virtual ~CCoreDevmode();
    CCoreDevmode(const CCoreDevmode&) = delete;
    CCoreDevmode& operator=(const CCoreDevmode&) = delete;

    int Insert(DWORD fid, CCoreBaseInfo* item);
    CCoreBaseInfo* Find(DWORD fid) const;
    // Sets the entry of a function that has one (used by the rule evaluator).
    int Replace(DWORD fid, CCoreBaseInfo* item);
    // Removes the entry of the function (destroying an owned item).
    int Erase(DWORD fid);
    int OwnsItems() const { return ownsItems_; }
    // Every entry, the pending ones taken first.
    const std::map<DWORD, CCoreBaseInfo*>& Entries() const;

    // Functions (ascending) whose entries the source gives when one is first
    // asked for: every question about such a function (finding, replacing,
    // inserting, erasing its entry, or all entries) takes it first, so the
    // snapshot answers as one that had taken it at once, as long as the
    // function's current item cannot change unasked (its list not loaded).
    void SetPending(std::vector<DWORD> fids, ISnapshotSource* source);
    // Drops the function from the pending ones without asking the source;
    // whether it was pending.
    bool DropPending(DWORD fid);
    // Takes every pending entry now, in ascending order.
    void TakePending() const;
    bool HasPending() const { return !pending_.empty(); }

private:
    void Take(DWORD fid) const;

    // The entries taken late are entries the snapshot had from the start:
    // taking them changes no answer, so questions that do not change the
    // snapshot may take them.
    mutable std::map<DWORD, CCoreBaseInfo*> entries_;
    mutable std::vector<DWORD> pending_;
    ISnapshotSource* source_ = nullptr;
    int ownsItems_;
};

}  // namespace UICore
