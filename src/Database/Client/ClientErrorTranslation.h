#pragma once

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
// Runs one client operation: a failure of the database's error family leaves as the operation's
// own client error, with its message, code and the failure inside; other exceptions pass.
template <class Error, class Call>
auto TranslateClientError(const NmError::SmSourcePlace& place, const std::string& message, uint32_t code, Call call)
    -> decltype(call())
{
    try
    {
        return call();
    }
    catch (const NmError::CmError& error)
    {
        throw Error(NmError::MakeLocation(place), message, code, error);
    }
}
} // namespace NmDatabase
