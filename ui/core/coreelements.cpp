/*
 * Keeps a tree of elements, each with a tag, a text, name and value pairs and children it owns,
 * and a map of such elements by function id. Lookups by tag or name take the first match, and a
 * null tag in the text and attribute calls means the element itself. Copies share their pairs
 * until one of them writes, so a writer first gets storage of its own and afterwards drops the
 * cached ids. The prohibit element indexes its children by condition, and the devmode map loads
 * waiting entries from a snapshot source when they are first needed.
 */
#include "ui/core/coreelements.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/base/strings.h"

namespace UICore {

namespace {

// Pairs per block; AddAttribute reserves room in whole blocks and blocks_ counts them.
constexpr int kBlock = 5;
// Texts read through the shorthands are bounded like the fixed buffers of the
// element operations.
constexpr size_t kShortText = 255;

bool IsNull(const WCHAR* s) { return s == nullptr; }

// Copies text into a caller buffer of size characters, truncated to size - 1
// and terminated.
void CopyBounded(const std::u16string& text, WCHAR* buffer, int size) {
    // The size must be at least 1, which the callers check, since size - 1 is turned into an
    // unsigned number. With size 4 the text "ABCDE" is stored as "ABC" and the terminator.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
}

// Room for the pairs of the given number of blocks (a failed allocation
// answers false and leaves the pairs as they were).
bool Reserve(std::vector<CCoreBaseInfo::Attribute>& attrs, int32_t blocks) {
    try {
        attrs.reserve(static_cast<size_t>(blocks) * kBlock);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

std::u16string Decimal(LONG value) {
    // A 32-bit number needs at most 11 characters, sign included, so the conversion cannot run out
    // of room. No terminator is written; the string is built from the range up to r.ptr.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int32_t>(value));
    return std::u16string(buf, r.ptr);
}

}  // namespace

// Null reads as 0. A parsed 4294967295 keeps its bit pattern and comes back as -1, so unsigned
// 32-bit values survive the signed type.
LONG ParseCoreInt(const WCHAR* text) {
    if (text == nullptr) return 0;
    // Parse wide enough to keep every 32-bit pattern, then keep the low 32 bits.
    LONGLONG v = zv::WcsToInt64(text, nullptr, 0);
    return static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// ---------------------------------------------------------------------------
// CCoreBaseInfo

CCoreBaseInfo::CCoreBaseInfo() = default;

CCoreBaseInfo::~CCoreBaseInfo() {
    // The element owns its children and the deletion runs down the whole subtree; a child that
    // should live on must be detached first.
    for (CCoreBaseInfo* c : children_) delete c;
}

// Takes over ownership on success, so the child must come from new and belong to no other element.
int CCoreBaseInfo::AppendChild(CCoreBaseInfo* child) {
    if (child == nullptr) return 0;
    children_.push_back(child);
    return 1;
}

// Looks among the direct children only. On 1 the caller owns the child and has to delete it or
// append it elsewhere; the order of the others is kept.
int CCoreBaseInfo::DetachChild(CCoreBaseInfo* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (child == nullptr || it == children_.end()) return 0;
    children_.erase(it);
    return 1;
}

int CCoreBaseInfo::RemoveChild(CCoreBaseInfo* child) {
    // Detaching first makes sure that a pointer which is not a child of this element is never
    // deleted here.
    if (!DetachChild(child)) return 0;
    delete child;
    return 1;
}

// Searches the direct children in order and does not descend; of several children with one tag the
// first is found.
CCoreBaseInfo* CCoreBaseInfo::FindChild(const WCHAR* tag) const {
    if (tag == nullptr) return nullptr;
    for (CCoreBaseInfo* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

// The cast lets the const getters and the writing SetAttribute share this lookup; a const caller
// must not write through the result.
CCoreBaseInfo* CCoreBaseInfo::ResolveTarget(const WCHAR* tag) const {
    if (tag == nullptr) return const_cast<CCoreBaseInfo*>(this);
    return FindChild(tag);
}

int CCoreBaseInfo::SetTagName(const WCHAR* tag) {
    if (IsNull(tag)) return 0;
    tag_ = tag;
    return 1;
}

int CCoreBaseInfo::HasTag(const WCHAR* tag) const { return tag != nullptr && tag_ == tag ? 1 : 0; }

// Truncated text still answers 1, so the caller cannot tell that it was cut. On 0 the buffer is
// left untouched.
int CCoreBaseInfo::GetText(const WCHAR* tag, WCHAR* buffer, int size) const {
    if (buffer == nullptr || size <= 0) return 0;
    const CCoreBaseInfo* target = ResolveTarget(tag);
    if (target == nullptr) return 0;
    CopyBounded(target->text_, buffer, size);
    return 1;
}

int CCoreBaseInfo::SetText(const WCHAR* tag, const WCHAR* text) {
    if (IsNull(text)) return 0;
    if (tag == nullptr) {
        text_ = text;
        return 1;
    }
    CCoreBaseInfo* child = FindChild(tag);
    // A missing child is created at the end of the children, whereas SetAttribute answers 0 when
    // the tag names no child.
    if (child == nullptr) {
        child = new CCoreBaseInfo();
        child->tag_ = tag;
        children_.push_back(child);
    }
    child->text_ = text;
    return 1;
}

const CCoreBaseInfo::Attribute* CCoreBaseInfo::AttributeAt(int index) const {
    // The pairs are reached through attributes_ without a null test, so count_ must be 0 as long
    // as there is no storage.
    if (index < 0 || index >= count_) return nullptr;
    return &(*attributes_)[index];
}

const std::u16string* CCoreBaseInfo::FindAttribute(const WCHAR* name) const {
    if (name == nullptr) return nullptr;
    // The name's length once: each pair is then told apart by its length first.
    const std::u16string_view wanted(name);
    for (int i = 0; i < count_; ++i)
        if ((*attributes_)[i].first == wanted) return &(*attributes_)[i].second;
    return nullptr;
}

int CCoreBaseInfo::AttributeEquals(const WCHAR* name, const WCHAR* value) const {
    const std::u16string* v = FindAttribute(name);
    return v != nullptr && value != nullptr && *v == value ? 1 : 0;
}

int CCoreBaseInfo::GetAttribute(const WCHAR* tag, const WCHAR* name, WCHAR* buffer, int size) const {
    if (name == nullptr || buffer == nullptr || size <= 0) return 0;
    const CCoreBaseInfo* target = ResolveTarget(tag);
    if (target == nullptr) return 0;
    const std::u16string* v = target->FindAttribute(name);
    if (v == nullptr) return 0;
    CopyBounded(*v, buffer, size);
    return 1;
}

// Reads at most 255 characters of the value, and leaves *out unchanged when the child or the
// attribute is missing.
int CCoreBaseInfo::GetAttributeInt(const WCHAR* tag, const WCHAR* name, LONG* out) const {
    WCHAR buf[256];
    if (out == nullptr || !GetAttribute(tag, name, buf, 256)) return 0;
    *out = ParseCoreInt(buf);
    return 1;
}

// Every change to a pair goes through here. Storage that other elements also hold is copied first,
// so they keep the old pairs. Null means that the allocation failed and the element still has its
// former storage.
std::vector<CCoreBaseInfo::Attribute>* CCoreBaseInfo::OwnAttributes() {
    try {
        if (!attributes_)
            attributes_ = std::make_shared<std::vector<Attribute>>();
        else if (attributes_.use_count() != 1)
            attributes_ = std::make_shared<std::vector<Attribute>>(*attributes_);
        else  // the last other owner's reads come before this element's writes
            std::atomic_thread_fence(std::memory_order_acquire);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return attributes_.get();
}

// Appends without looking for the name. A second pair of the same name is stored, but lookups go
// on finding the first; SetAttribute is the call that replaces a value.
int CCoreBaseInfo::AddAttribute(const WCHAR* name, const WCHAR* value) {
    if (IsNull(name) || IsNull(value)) return 0;
    std::vector<Attribute>* attrs = OwnAttributes();
    if (attrs == nullptr) return 0;
    // Room for one more block of five pairs when the blocks are full.
    if (count_ / kBlock + 1 > blocks_) {
        // With 4 pairs in one block 4 / 5 + 1 is 1 and nothing is reserved; with 5 pairs it is 2,
        // and room for 10 is made.
        const int32_t blocks = count_ / kBlock + 1;
        if (!Reserve(*attrs, blocks)) return 0;
        blocks_ = blocks;
    }
    // This can still allocate: the strings need memory, and storage just copied from a shared one
    // may have less capacity than blocks_ says.
    try {
        attrs->emplace_back(name, value);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++count_;
    // GetId and GetIdValue remember their results, so a change to the id pair has to drop them.
    ForgetId(IsIdName(name));
    return 1;
}

int CCoreBaseInfo::SetAttribute(const WCHAR* tag, const WCHAR* name, const WCHAR* value) {
    if (IsNull(name) || IsNull(value)) return 0;
    CCoreBaseInfo* target = ResolveTarget(tag);
    if (target == nullptr) return 0;
    const std::u16string_view wanted(name);
    for (int i = 0; i < target->count_; ++i) {
        if ((*target->attributes_)[i].first == wanted) {
            // A pair that holds the value already is left as it is (its
            // storage may be shared with other copies).
            if ((*target->attributes_)[i].second == value) return 1;
            // The storage may be replaced by a copy here, so the pair is reached again by its
            // index and not through an earlier reference.
            std::vector<Attribute>* attrs = target->OwnAttributes();
            if (attrs == nullptr) return 0;
            (*attrs)[i].second = value;
            target->ForgetId(IsIdName(name));
            return 1;
        }
    }
    return target->AddAttribute(name, value);
}

int CCoreBaseInfo::SetAttributeInt(const WCHAR* tag, const WCHAR* name, LONG value) {
    std::u16string text = Decimal(value);
    return SetAttribute(tag, name, text.c_str());
}

// Removes the first pair of that name, so a later pair of the same name becomes the one lookups
// find. blocks_ is not reduced.
int CCoreBaseInfo::RemoveAttribute(const WCHAR* name) {
    if (name == nullptr) return 0;
    const std::u16string_view wanted(name);
    for (int i = 0; i < count_; ++i) {
        if ((*attributes_)[i].first == wanted) {
            std::vector<Attribute>* attrs = OwnAttributes();
            if (attrs == nullptr) return 0;
            attrs->erase(attrs->begin() + i);
            --count_;
            ForgetId(IsIdName(name));
            return 1;
        }
    }
    return 0;
}

int CCoreBaseInfo::IndexChildrenByTag(TagIndex& out) const {
    // The index holds plain pointers to children that this element still owns; it goes stale when
    // children are added, removed or deleted.
    out.clear();
    // multimap keeps equal keys in insertion order.
    for (CCoreBaseInfo* c : children_) out.emplace(c->tag_, c);
    return 1;
}

// Children are copied in depth, while the pairs are only shared. The old children stay in place
// until all copies exist, so a failed allocation leaves the element as it was.
int CCoreBaseInfo::CopyFrom(const CCoreBaseInfo* source) {
    if (source == nullptr) return 0;
    if (source == this) return 1;
    // The copies are owned until they are the element's children, so that
    // an allocation failing on the way (returned or thrown) leaves none.
    std::vector<std::unique_ptr<CCoreBaseInfo>> copies;
    copies.reserve(source->children_.size());
    for (const CCoreBaseInfo* c : source->children_) {
        std::unique_ptr<CCoreBaseInfo> copy(new (std::nothrow) CCoreBaseInfo());
        if (copy == nullptr || !copy->CopyFrom(c)) return 0;
        copies.push_back(std::move(copy));
    }
    std::vector<CCoreBaseInfo*> children;
    // The room is reserved before any copy is released, so that push_back cannot throw while a
    // released copy has no owner.
    children.reserve(copies.size());
    for (auto& c : copies) children.push_back(c.release());
    for (CCoreBaseInfo* c : children_) delete c;
    children_ = std::move(children);
    // The pairs are the source's, shared until either element writes them.
    attributes_ = source->attributes_;
    // All pairs have been exchanged, so the remembered ids go whatever the names are.
    ForgetId(true);
    count_ = source->count_;
    blocks_ = source->blocks_;
    text_ = source->text_;
    tag_ = source->tag_;
    return 1;
}

// Pairs and children must match in order as well as in content. Shared storage is equal without a
// comparison, which makes unchanged copies cheap to check; the block counts play no part.
int CCoreBaseInfo::SameAs(const CCoreBaseInfo* other) const {
    if (other == nullptr) return 0;
    if (other == this) return 1;
    if (count_ != other->count_ || children_.size() != other->children_.size() || tag_ != other->tag_ ||
        text_ != other->text_)
        return 0;
    if (attributes_ != other->attributes_)
        for (int i = 0; i < count_; ++i)
            if ((*attributes_)[i] != (*other->attributes_)[i]) return 0;
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->SameAs(other->children_[i])) return 0;
    return 1;
}

// Brings the element to the source's state while keeping the child objects where the shapes agree,
// so pointers to them stay valid. Subtrees that are already equal are not touched.
int CCoreBaseInfo::AssignFrom(const CCoreBaseInfo* source) {
    if (source == nullptr) return 0;
    if (SameAs(source)) return 1;
    // blocks_ is not assigned further down, so a different block count has to take the full copy
    // too.
    if (blocks_ != source->blocks_ || children_.size() != source->children_.size()) return CopyFrom(source);
    // Children are paired by position, not by tag; a child takes over the tag of its counterpart.
    for (size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->AssignFrom(source->children_[i])) return CopyFrom(source);
    attributes_ = source->attributes_;
    ForgetId(true);
    count_ = source->count_;
    text_ = source->text_;
    tag_ = source->tag_;
    return 1;
}

CCoreBaseInfo* CCoreBaseInfo::FindChildH() const { return FindChild(kTagHide); }
CCoreBaseInfo* CCoreBaseInfo::FindChildD() const { return FindChild(kTagDisable); }

// Appends to out without clearing it, so results of several elements can be gathered. The pointers
// remain owned by this element.
int CCoreBaseInfo::GetRelations(std::vector<CCoreBaseInfo*>& out) const {
    int found = 0;
    for (CCoreBaseInfo* c : children_) {
        if (c->tag_ == kTagRelation) {
            out.push_back(c);
            found = 1;
        }
    }
    return found;
}

// Parses the id once and remembers the result, also when there is none. Relaxed order is enough
// because the number stands alone: readers that race to fill it work out the same value from the
// same pairs.
int CCoreBaseInfo::GetId(LONG* out) const {
    int64_t known = id_.load(std::memory_order_relaxed);
    if (known == kIdUnknown) {
        LONG id = 0;
        known = GetAttributeInt(nullptr, kAttrId, &id) ? int64_t(id) : kIdNone;
        id_.store(known, std::memory_order_relaxed);
    }
    if (known == kIdNone || out == nullptr) return 0;
    *out = LONG(known);
    return 1;
}
// Unlike GetId this parses the whole value without the 255-character limit, hence the separate
// cache.
int CCoreBaseInfo::GetIdValue(LONG* out) const {
    int64_t known = idValue_.load(std::memory_order_relaxed);
    if (known == kIdUnknown) {
        const std::u16string* v = FindAttribute(kAttrId);
        known = v != nullptr ? int64_t(ParseCoreInt(v->c_str())) : kIdNone;
        idValue_.store(known, std::memory_order_relaxed);
    }
    if (known == kIdNone || out == nullptr) return 0;
    *out = LONG(known);
    return 1;
}
int CCoreBaseInfo::IsSelected() const { return AttributeEquals(kAttrSelected, kYes); }
int CCoreBaseInfo::IsUserItem() const { return AttributeEquals(kAttrUser, kYes); }
int CCoreBaseInfo::GetJValue(LONG* out) const { return GetAttributeInt(nullptr, kAttrString, out); }
int CCoreBaseInfo::GetAqValue(LONG* out) const { return GetAttributeInt(nullptr, kAttrAq, out); }

// Answers 0 and leaves *out alone without the child; an existing child answers 1 whatever its text
// is.
int CCoreBaseInfo::GetXValue(LONG* out) const {
    const CCoreBaseInfo* x = FindChild(kTagX);
    if (x == nullptr || out == nullptr) return 0;
    std::u16string t = x->text_.substr(0, kShortText);
    *out = ParseCoreInt(t.c_str());
    return 1;
}

int CCoreBaseInfo::GetXValueReal(double* out) const {
    const CCoreBaseInfo* x = FindChild(kTagX);
    if (x == nullptr || out == nullptr) return 0;
    std::string s = zv::ToUtf8(std::u16string_view(x->text_).substr(0, kShortText));
    size_t p = s.find_first_not_of(" \t\r\n");
    // Empty or blank text counts as the value 0, not as a missing one.
    if (p == std::string::npos) {
        *out = 0.0;
        return 1;
    }
    // from_chars does not accept a leading plus sign.
    if (s[p] == '+') ++p;
    // from_chars leaves v alone when no number is found or it is out of range, so such text reads
    // as 0.
    double v = 0.0;
    // Decimal with a point (or the exponent form the writer uses for very
    // large or small values); "2" and "2." both read as 2.  Stops at the first
    // character that does not fit.
    std::from_chars(s.data() + p, s.data() + s.size(), v, std::chars_format::general);
    *out = v;
    return 1;
}

int CCoreBaseInfo::SetXValue(LONG value) {
    std::u16string t = Decimal(value);
    return SetText(kTagX, t.c_str());
}

int CCoreBaseInfo::SetXValueReal(double value) {
    char buf[64];
    // Ten significant digits with a point in every locale: 2.0 is written as "2" and 8.26771653543
    // as "8.267716535".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 10);
    if (r.ec != std::errc()) return 0;
    std::u16string t(buf, r.ptr);
    return SetText(kTagX, t.c_str());
}

int CCoreBaseInfo::ReadChildText(const WCHAR* tag, std::u16string* out) const {
    if (out == nullptr) return 0;
    const CCoreBaseInfo* c = FindChild(tag);
    if (c == nullptr) return 0;
    *out = c->text_.substr(0, kShortText);
    return 1;
}

int CCoreBaseInfo::GetYString(std::u16string* out) const { return ReadChildText(kTagY, out); }
int CCoreBaseInfo::GetZText(std::u16string* out) const { return ReadChildText(kTagZ, out); }
int CCoreBaseInfo::GetAttributeString(std::u16string* out) const { return ReadChildText(kTagAi, out); }

// ---------------------------------------------------------------------------
// CCoreProhibitInfo

int CCoreProhibitInfo::IndexConditions() {
    // Rebuilt from nothing on each call. The index points at children without owning them, so it
    // has to be built again after the children change.
    conditions_.clear();
    replacement_ = nullptr;
    for (CCoreBaseInfo* c : Children()) {
        if (c->Tag() == kTagItem) {
            // A missing attribute leaves its 0, and the condition is then filed under function 0
            // or id 0.
            LONG b = 0, a = 0;
            c->GetAttributeInt(nullptr, kAttrFunction, &b);
            c->GetAttributeInt(nullptr, kAttrId, &a);
            conditions_.emplace(Key(static_cast<DWORD>(b), a), c);  // first one stays
        } else if (c->Tag() == kTagMessage) {
            // The last message child wins here, while for equal conditions the first one stays.
            replacement_ = c;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// CCoreDevmode

CCoreDevmode::~CCoreDevmode() {
    // Entries still waiting are not loaded just to be deleted.
    if (ownsItems_)
        for (auto& e : entries_) delete e.second;
}

int CCoreDevmode::Insert(DWORD fid, CCoreBaseInfo* item) {
    // Loads a waiting entry first so that it counts as the existing one and wins over the new
    // item.
    Take(fid);
    if (item == nullptr) return 0;
    entries_.emplace(fid, item);  // an existing entry stays
    return 1;
}

// Const to the caller, but the first search for a waiting function id loads it and so changes both
// the map and the waiting list.
CCoreBaseInfo* CCoreDevmode::Find(DWORD fid) const {
    Take(fid);
    auto it = entries_.find(fid);
    return it == entries_.end() ? nullptr : it->second;
}

int CCoreDevmode::Replace(DWORD fid, CCoreBaseInfo* item) {
    Take(fid);
    auto it = entries_.find(fid);
    if (it == entries_.end() || item == nullptr) return 0;
    // Putting the same item in again must not delete it. On 0 the new item is not taken over.
    if (ownsItems_ && it->second != item) delete it->second;
    it->second = item;
    return 1;
}

int CCoreDevmode::Erase(DWORD fid) {
    // A waiting entry is loaded as well, so it is really removed and cannot turn up later;
    // DropPending does this without loading.
    Take(fid);
    auto it = entries_.find(fid);
    if (it == entries_.end()) return 0;
    if (ownsItems_) delete it->second;
    entries_.erase(it);
    return 1;
}

const std::map<DWORD, CCoreBaseInfo*>& CCoreDevmode::Entries() const {
    // Whoever walks the map must see all entries, so everything that waits is loaded here. Each
    // Take removes the front id, which ends the loop even if the source has no entry for it.
    TakePending();
    return entries_;
}

// The ids must be in ascending order, because Take and DropPending use a binary search. The source
// is not owned and has to live until no id is waiting; a new list replaces the old one.
void CCoreDevmode::SetPending(std::vector<DWORD> fids, ISnapshotSource* source) {
    pending_ = std::move(fids);
    source_ = source;
}

// Gives up a waiting entry without asking the source; true only if it was still waiting.
bool CCoreDevmode::DropPending(DWORD fid) {
    auto it = std::lower_bound(pending_.begin(), pending_.end(), fid);
    if (it == pending_.end() || *it != fid) return false;
    pending_.erase(it);
    return true;
}

void CCoreDevmode::TakePending() const {
    while (!pending_.empty()) Take(pending_.front());
}

void CCoreDevmode::Take(DWORD fid) const {
    if (pending_.empty()) return;
    // With 3, 7 and 9 waiting, 7 is found and taken, while 5 lands on 7, does not match and
    // changes nothing.
    auto it = std::lower_bound(pending_.begin(), pending_.end(), fid);
    if (it == pending_.end() || *it != fid) return;
    // Off the list before the source is asked: its loading may ask again.
    pending_.erase(it);
    if (source_ == nullptr) return;
    // An id the source has no entry for is simply absent from now on and is not asked for again.
    if (CCoreBaseInfo* item = source_->SnapshotEntry(fid)) entries_.emplace(fid, item);
}

}  // namespace UICore
