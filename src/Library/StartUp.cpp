/*
 * Runs the start steps inside a constructor that cannot throw, turning the first exception into a
 * stored step name and cause, from which Check builds a new error at each call.
 */
#include "Library/StartUp.h"

#include "Primitives/Common/Location.h"

namespace NmStartUp
{
CmStartUp::CmStartUp(std::span<const SmStartUpStep> steps) noexcept
{
    for (const SmStartUpStep& step : steps)
    {
        try
        {
            step.start();
        }
        catch (...)
        {
            m_failedStep = step.name;
            KeepCause();
            return;
        }
    }
}

void CmStartUp::KeepCause() noexcept
{
    // Keeping the cause needs memory too; without it the step's name alone is reported.
    try
    {
        // Rethrows the exception that the constructor's handler still holds, to sort it by type;
        // with none being handled this would end the process.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        try
        {
            m_cause = error.Clone();
        }
        catch (...)
        {
        }
    }
    catch (const std::exception& error)
    {
        try
        {
            m_failure = error.what();
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
    }
}

void CmStartUp::Check() const
{
    if (m_failedStep == nullptr)
        return;
    std::string message = std::string("The library could not start: ") + m_failedStep + " failed";
    if (!m_failure.empty())
        message += " (" + m_failure + ")";
    message += "!";
    // At most one of m_cause and m_failure is set, so a message with bracketed text has no inner
    // error.
    if (m_cause)
        throw CmStartUpError(QM_LOCATION, message, 1, *m_cause);
    throw CmStartUpError(QM_LOCATION, message, 1);
}
} // namespace NmStartUp
