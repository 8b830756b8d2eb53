/*
 * Builds the refusal text from the limit, so both agree.
 */
#include "Primitives/Xerces/ElementDepth.h"

namespace NmXerces
{
std::string DepthRefused()
{
    return "Elements are nested deeper than " + std::to_string(MaxElementDepth) + " levels";
}
} // namespace NmXerces
