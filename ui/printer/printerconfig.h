// The printer's configuration, as its status block reports it, applied to the
// functions and items of the printer's UI core: the installed optional units
// and paper sources, the paper, feed and media each source holds, the
// configuration code and the on/off options.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/types.h"

namespace DDI {

class CRequestStatus_Ver177;

// What the application reads and changes of a UI core.
class IConfigurationCore {
public:
    virtual ~IConfigurationCore() = default;
    virtual bool HasFunction(DWORD function) = 0;
    // 1 for a multiple-choice function, 0 for a single-choice one (and for an
    // absent function).
    virtual int FunctionKind(DWORD function) = 0;
    // The item ids of a function in list order.
    virtual std::vector<LONG> Items(DWORD function) = 0;
    virtual bool HasItem(DWORD function, LONG item) = 0;
    virtual std::optional<LONG> Attribute(DWORD function, LONG item, const char16_t* name) = 0;
    virtual void SetAttribute(DWORD function, LONG item, const char16_t* name, LONG value) = 0;
    virtual void Select(DWORD function, LONG item) = 0;
};

// One paper source of the status block.
struct PaperSourceEntry {
    int32_t sourceItem;  // item id of function 201
    BYTE installed;      // 1 when its state is neither 0 nor -1
    BYTE sizeCode;       // read back as a signed byte: 255 is -1
    BYTE feedState;      // 255 when the feed is not reported, else 0 or 1
    BYTE mediaCode;
};
using PaperSourceTable = std::array<PaperSourceEntry, 6>;

constexpr int kTextFeedValue0 = 60086;
constexpr int kTextFeedValue1 = 60087;

PaperSourceTable BuildPaperSourceTable(const CRequestStatus_Ver177& reply);
int ApplyOptionUnits(IConfigurationCore& core, const PaperSourceTable& table);
int ApplyTrayPaperInfo(IConfigurationCore& core, const PaperSourceTable& table);
int ApplyOption906(IConfigurationCore& core, const CRequestStatus_Ver177& reply);
// Every step in order: 1.
int ApplyPrinterConfiguration(IConfigurationCore& core, const CRequestStatus_Ver177& reply);

}  // namespace DDI
