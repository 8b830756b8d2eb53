#pragma once

#include "Primitives/Common/Error.h"

#include <functional>
#include <utility>

namespace NmDatabase::NmDumpTest
{
// The codes of the dump error a call throws and of its inner error of the same class; -1 where
// there is none.
template <class Error> std::pair<int, int> CodesOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        const auto* inner = dynamic_cast<const Error*>(error.GetInnerError());
        return {int(error.GetErrorCode()), inner != nullptr ? int(inner->GetErrorCode()) : -1};
    }
    return {-1, -1};
}
} // namespace NmDatabase::NmDumpTest
