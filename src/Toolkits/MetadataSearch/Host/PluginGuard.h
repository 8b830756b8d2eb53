#pragma once

namespace NmToolkit
{
// Runs a host callback's body for a plug-in: whatever it throws becomes `failure`, since no
// exception may unwind into the plug-in's code.
template <class Result, class Body> Result Guarded(Result failure, Body body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        return failure;
    }
}
} // namespace NmToolkit
