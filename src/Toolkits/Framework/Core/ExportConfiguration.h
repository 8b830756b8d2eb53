#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <utility>

namespace NmXerces
{
class CmXmlDocumentWrapper;
}

// What the export toolkits read from their configuration ("/toolkit/config"). A missing
// element or attribute throws CmInvalidArgumentError<2> naming its path, a value that does not
// convert CmInvalidArgumentError<0>; nothing is returned unless all of it was read.
namespace NmToolkit
{
// The "begin" and "end" attributes of "span", RFC 3339 times, as written (in either order).
std::pair<NmTimeStamp::CmTimeStamp, NmTimeStamp::CmTimeStamp> ReadExportSpan(NmXerces::CmXmlDocumentWrapper& document);

// Whether removable privacy masks are lifted for the export: the text of
// "removable_masks_lifted", exactly "true" or "false"; false without the element.
bool ReadRemovableMasksLifted(NmXerces::CmXmlDocumentWrapper& document);
} // namespace NmToolkit
