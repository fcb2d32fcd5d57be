// Tickets for the manager, keyword and provider tests: a PrintTicket root
// declaring the framework (f), keyword (k) and driver (p) namespaces around
// the given body, and the DEVMODE blocks the provider hands out.
#pragma once

#include <string>

#include "platform/base/memory.h"
#include "ui/printticket/tests/pt_test_util.h"

namespace pt_test {

inline std::string TicketText(const std::string& body) {
    return "<f:PrintTicket xmlns:f=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
           "xmlns:k=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
           "xmlns:p=\"http://schemas.zavro.example/printschema/tessel/v100\" "
           "xmlns:o=\"http://other.example/ns\" "
           "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:d=\"http://www.w3.org/2001/XMLSchema\" "
           "version=\"1\">" +
           body + "</f:PrintTicket>";
}

inline Document Ticket(const std::string& body) { return LoadText(TicketText(body)); }

inline std::string Feature(const std::string& name, const std::string& option, const std::string& inner = "") {
    return "<f:Feature name=\"" + name + "\"><f:Option" + (option.empty() ? "" : " name=\"" + option + "\"") + ">" +
           inner + "</f:Option></f:Feature>";
}

inline std::string IntValue(long v) { return "<f:Value i:type=\"d:integer\">" + std::to_string(v) + "</f:Value>"; }

inline std::string Scored(const std::string& name, const std::string& inner) {
    return "<f:ScoredProperty name=\"" + name + "\">" + inner + "</f:ScoredProperty>";
}

// A COM task block, freed when it goes.
struct TaskMem {
    BYTE* p = nullptr;
    ~TaskMem() { CoTaskMemFree(p); }
};

}  // namespace pt_test
