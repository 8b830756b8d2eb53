#pragma once

#include "Database/Core/Event.h"
#include "Database/Core/Logger.h"

namespace NmDatabase
{
// Where the database's components report: the six logging operations and events. Any thread may
// post; delivery to the listeners is synchronous on the posting thread.
class ImEventSink : public ILogger
{
public:
    virtual void PostEvent(const SmEvent& event) = 0;

protected:
    ~ImEventSink() = default;
};
} // namespace NmDatabase
