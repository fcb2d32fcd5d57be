// The namespaces of PrintTicket and PrintCapabilities documents: the
// framework and keyword namespaces that every PrintTicket speaks, the two
// XML Schema namespaces, and the driver's private namespace, with the
// prefixes the provider writes for them.
#pragma once

#include "platform/base/types.h"

namespace PTProvider {

inline constexpr WCHAR kPsfUri[] = u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr WCHAR kPskUri[] = u"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
inline constexpr WCHAR kXsiUri[] = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr WCHAR kXsdUri[] = u"http://www.w3.org/2001/XMLSchema";
// The driver's private namespace: the one device namespace of the provider
// and the namespace of the DEVMODE snapshot parameter.
inline constexpr WCHAR kPrivateUri[] = u"http://schemas.zavro.example/printschema/tessel/v100";

struct NamespaceEntry {
    const WCHAR* prefix;
    const WCHAR* uri;
};

// In this order: a document without prefixed declarations gets them in it.
inline constexpr NamespaceEntry kNamespaceTable[] = {
    {u"psf", kPsfUri}, {u"xsi", kXsiUri}, {u"xsd", kXsdUri}, {u"ns0000", kPrivateUri}, {u"psk", kPskUri},
};
inline constexpr int kNamespaceCount = 5;

}  // namespace PTProvider
