/*
 * Throws a request error for a value above its limit; a value equal to the limit passes.
 */
#include "Database/Protocol/RequestLimit.h"

#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

#include <string>

namespace NmDatabase
{
void CheckRequestLimit(uint64_t value, uint64_t limit, const char* text)
{
    if (value > limit)
        throw CmRequestError(QM_LOCATION, "No more than " + std::to_string(limit) + text,
                             CmRequestError::MalformedKind);
}
} // namespace NmDatabase
