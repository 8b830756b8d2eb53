#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace NmDatabase
{
class CmRequest;
class CmResponse;
class ImDirectRequestHandler;

// How the request handler answers one identifier: the call of the server client with the
// request's fields and the success response, and the failure code its errors answer with. No
// code: a close request, which answers success also when the operation fails.
struct SmRequestRow
{
    std::optional<uint16_t> m_failureCode;
    std::function<std::unique_ptr<CmResponse>(ImDirectRequestHandler&, const CmRequest&)> m_run;
};

// Null for an identifier without a row; 0, 3, 103 and 117 have none, the handler answers them.
const SmRequestRow* FindRequestRow(uint16_t id);

// The event numbers of a subscription text: every run of decimal digits, duplicates collapsed;
// a run past the 32-bit range is skipped.
std::set<int32_t> ReadEventNumbers(const std::string& text);
// A GetEvent time-out: one signed decimal number, white space around it allowed; 0 otherwise.
uint32_t ReadEventTimeout(const std::string& text);
} // namespace NmDatabase
