// The SNMP version 1 client of the UI: GetNext requests encoded with the
// package's own codec, carried by the bidirectional library's SNMP channel,
// and the column walk the form list and the port classification run.
#pragma once

#include <functional>
#include <string>

#include "common/snmp/client.h"
#include "ui/printer/formchannel.h"

namespace Printer {

// The read community when the model's settings name none.
constexpr char kDefaultReadCommunity[] = "kestrl";
constexpr size_t kMaxReadCommunity = 255;

// The read community of a model: the string value "ReadCommunity" of the
// model's key of the settings store, SOFTWARE\ZAVRO\PRINTER\<model> with the
// driver's name as the model's (machine-wide), at most 255 characters; the
// default when it is missing or empty.
std::string ReadCommunityFor(const std::string& model);

// The most rows one walk takes before it gives up.
constexpr size_t kMaxWalkRows = 4096;

struct SnmpClient {
    std::string community = kDefaultReadCommunity;
    // Request ids: random for each request unless a test fixes one.
    int32_t fixedRequestId = 0;

    // One GetNextRequest for the entries' names; the values are copied into
    // the entries' buffers.  0, or the codes of zv::snmp (1 request too large,
    // 2 to 5 the agent's error status, 5 the exchange failed, -1 no name or a
    // binding count that differs, -3 a malformed reply or a name that does not
    // fit its buffer).
    int Request(const char* printer, QkapiBinding& binding, const zv::snmp::RequestEntry* entries, size_t count);
    int GetNext(const char* printer, QkapiBinding& binding, const zv::snmp::RequestEntry& entry);

    // One row of a walk: the returned name and its value.
    struct Row {
        zv::snmp::Oid name;
        uint32_t type = 0;
        std::string value;  // the value bytes as copied out (integers as their 4 bytes)
    };
    // Walks a column with GetNext, each row's value copied into a buffer of
    // valueCapacity bytes and its name into nameWords words (the callers'
    // buffers).  0 with the rows (none when the first name lies outside the
    // column); a failed request's code and no rows; -3 when a returned name
    // inside the column does not grow or the walk passes kMaxWalkRows.
    int Walk(const char* printer, QkapiBinding& binding, const zv::snmp::Oid& column, size_t valueCapacity,
             size_t nameWords, std::vector<Row>& rows);
};

}  // namespace Printer
