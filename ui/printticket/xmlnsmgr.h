// PTProvider::CXmlNamespaceManager: which prefix stands for which namespace
// URI in one document, and whether the document's root element declares it.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "ui/printticket/ptnamespaces.h"

namespace PTProvider {

// Namespace states.
inline constexpr LONG kNamespaceKnown = 0;
inline constexpr LONG kNamespaceDeclared = 1;

class CXmlNamespaceManager {
public:
    CXmlNamespaceManager() = default;
    virtual ~CXmlNamespaceManager() = default;

    // Appends (prefix, uri) with the state; a pair already known keeps its
    // state.  E_INVALIDARG for a null argument.
    HRESULT AddNamespace(const WCHAR* prefix, const WCHAR* uri, LONG state);
    // State 1 for a known pair; S_FALSE when the pair is unknown.
    HRESULT MarkDeclared(const WCHAR* prefix, const WCHAR* uri);
    // The first pair (in the order added) with that URI: its prefix and, when
    // asked, its state.  S_FALSE when none.
    HRESULT GetPrefixForUri(const WCHAR* uri, std::u16string* prefix, LONG* state = nullptr) const;
    // The first pair with that prefix.  S_FALSE when none.
    HRESULT GetUriForPrefix(const WCHAR* prefix, std::u16string* uri, LONG* state = nullptr) const;
    // Whether any pair uses the prefix.
    bool HasPrefix(const std::u16string& prefix) const;

    const std::vector<std::pair<std::u16string, std::u16string>>& Pairs() const { return pairs_; }

private:
    std::vector<std::pair<std::u16string, std::u16string>> pairs_;
    // For each URI of the namespace table, the position of the first pair
    // with it once a lookup found one (-1: not yet).
    mutable std::array<int, kNamespaceCount> knownPairs_ = [] {
        std::array<int, kNamespaceCount> none{};
        none.fill(-1);
        return none;
    }();
    std::map<std::pair<std::u16string, std::u16string>, LONG> states_;
};

}  // namespace PTProvider
