// The interfaces of PrintTicket keywords.  The manager holds each keyword by
// its root and reaches the interfaces by a type-safe cast; the marker
// interfaces tell what kind of PrintSchema entry the keyword writes.
#pragma once

#include "platform/base/types.h"
#include "platform/xml/xml.h"

namespace PTProvider {

class IKeywordRoot {
public:
    virtual ~IKeywordRoot() = default;
};

class IPrintCapabilitiesKeyword : public virtual IKeywordRoot {
public:
    virtual HRESULT AddToPrintCapabilities(const zv::xml::Document& document) = 0;
};

class IPrintTicketKeyword : public virtual IKeywordRoot {
public:
    // Applies the current ticket's entry to the UI core (S_FALSE: no entry).
    virtual HRESULT ReadFromPrintTicket() = 0;
    virtual HRESULT WriteToPrintTicket(const zv::xml::Document& document) = 0;
    virtual HRESULT ValidateInPrintTicket(const zv::xml::Document& document) = 0;
};

class IParameterDefKeyword : public IPrintCapabilitiesKeyword {};
class IParameterInitKeyword : public IPrintTicketKeyword {};
class IFeatureKeyword : public IPrintCapabilitiesKeyword, public IPrintTicketKeyword {};
class IPropertyKeyword : public IPrintCapabilitiesKeyword, public IPrintTicketKeyword {};

}  // namespace PTProvider
