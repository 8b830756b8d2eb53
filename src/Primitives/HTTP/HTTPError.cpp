/*
 * Wraps the exception that a catch (...) block is handling into a CmHTTPError, sorting it by type
 * first.
 */
#include "Primitives/HTTP/HTTPError.h"

#include <new>
#include <stdexcept>

namespace NmHTTP
{
void RethrowAsHTTPError(std::string location, const std::string& message, uint32_t code)
{
    try
    {
        // Raises the current exception again so the handlers below can tell its type; with no
        // exception being handled this would end in std::terminate.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmHTTPError(std::move(location), message, code, error);
    }
    catch (const std::bad_alloc&)
    {
        throw CmHTTPError(location, message, code, NmError::CmError(location, "Error allocating memory!"));
    }
    catch (const std::length_error&)
    {
        // Standard strings and vectors throw length_error when asked for more than their maximum
        // size, so it counts as an allocation failure.
        throw CmHTTPError(location, message, code, NmError::CmError(location, "Error allocating memory!"));
    }
}
} // namespace NmHTTP
