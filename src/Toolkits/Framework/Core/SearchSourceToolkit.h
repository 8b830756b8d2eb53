#pragma once

#include "Toolkits/Framework/Core/SourceToolkit.h"

namespace NmToolkit
{
// A search client, connected through its source face. Every operation needs a connection
// (CmNotConnectedError<1> otherwise).
class ImSearchSourceToolkit : public virtual ImSourceToolkit
{
public:
    // Starts a search over [begin, end] (milliseconds since 1970, handed to the engine as they
    // are) for at most `maximumResults` results. A running search is not restarted; an engine
    // error becomes CmStreamError<0> with its message.
    virtual void StartSearch(int64_t begin, int64_t end, uint32_t maximumResults) = 0;
    // Stops the running search; without one it does nothing.
    virtual void StopSearch() = 0;
    // True with the next result handed to the caller; true with null when none came within
    // `timeout` milliseconds (negative: no limit); false once the search is over, after which the
    // search counts as stopped. Before StartSearch: CmInvalidOperationError<1>; a break, before or
    // while waiting: CmBreakError<0>; a failed query: CmStreamError<0>, the search stopped.
    virtual bool GetSearchResult(ImData*& data, int64_t timeout) = 0;
};
} // namespace NmToolkit
