/*
 * Turns a size above its limit into a CmResponseError of kind 0; a value equal to the limit
 * passes.
 */
#include "Database/Protocol/ResponseError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
void CheckResponseLimit(uint64_t value, uint64_t limit, const char* text)
{
    if (value > limit)
        throw CmResponseError(QM_LOCATION, "No more than " + std::to_string(limit) + text,
                              CmResponseError::ContentKind);
}
} // namespace NmDatabase
