// PTProvider::CXmlNamespaceManager: linear lookups over a handful of pairs.
#include "ui/printticket/xmlnsmgr.h"

#include <string_view>

namespace PTProvider {

// A new pair goes into pairs_, which keeps the order for the lookups, and into states_, which
// holds its state. The lookups read the state with at(), so a pair must be in both.
HRESULT CXmlNamespaceManager::AddNamespace(const WCHAR* prefix, const WCHAR* uri, LONG state) {
    if (prefix == nullptr || uri == nullptr) return E_INVALIDARG;
    std::pair<std::u16string, std::u16string> key{prefix, uri};
    if (states_.count(key) != 0) return S_OK;
    pairs_.push_back(key);
    states_[key] = state;
    return S_OK;
}

HRESULT CXmlNamespaceManager::MarkDeclared(const WCHAR* prefix, const WCHAR* uri) {
    if (prefix == nullptr || uri == nullptr) return E_INVALIDARG;
    auto it = states_.find({prefix, uri});
    if (it == states_.end()) return S_FALSE;
    it->second = kNamespaceDeclared;
    return S_OK;
}

HRESULT CXmlNamespaceManager::GetPrefixForUri(const WCHAR* uri, std::u16string* prefix, LONG* state) const {
    if (uri == nullptr || prefix == nullptr) return E_INVALIDARG;
    // One of the provider's own URIs (its text never changes) whose pair was
    // found before: pairs are only ever appended, so the first pair with the
    // URI stays the one found.
    int known = -1;
    // This compares addresses, not text. An equal URI held in another buffer leaves known at -1
    // and takes the scan below, which then remembers nothing.
    for (int i = 0; i < kNamespaceCount; ++i)
        if (uri == kNamespaceTable[i].uri) known = i;
    // The cache holds a position rather than a pointer because pairs_ may move its elements when
    // it grows.
    if (known >= 0 && knownPairs_[size_t(known)] >= 0) {
        const auto& p = pairs_[size_t(knownPairs_[size_t(known)])];
        *prefix = p.first;
        if (state != nullptr) *state = states_.at(p);
        return S_OK;
    }
    const std::u16string_view want(uri);
    for (size_t i = 0; i < pairs_.size(); ++i) {
        const auto& p = pairs_[i];
        if (p.second != want) continue;
        // Only a hit is remembered, so a URI that was missing is searched for again and found once
        // its pair has been added.
        if (known >= 0) knownPairs_[size_t(known)] = int(i);
        *prefix = p.first;
        if (state != nullptr) *state = states_.at(p);
        return S_OK;
    }
    return S_FALSE;
}

HRESULT CXmlNamespaceManager::GetUriForPrefix(const WCHAR* prefix, std::u16string* uri, LONG* state) const {
    if (prefix == nullptr || uri == nullptr) return E_INVALIDARG;
    // Prefixes are compared by text and not cached. One prefix may be paired with several URIs,
    // and the earliest pair answers.
    const std::u16string_view want(prefix);
    for (const auto& p : pairs_) {
        if (p.first != want) continue;
        *uri = p.second;
        if (state != nullptr) *state = states_.at(p);
        return S_OK;
    }
    return S_FALSE;
}

bool CXmlNamespaceManager::HasPrefix(const std::u16string& prefix) const {
    for (const auto& p : pairs_)
        if (p.first == prefix) return true;
    return false;
}

}  // namespace PTProvider
