#pragma once

#include "Database/Core/Event.h"

namespace NmDatabase
{
// A receiver of the event queue's events. OnEvent runs on the posting thread while the queue's
// lock is held: it must not wait for another thread that posts. It may post again on the same
// thread. An NmError::CmError it throws is dropped and delivery goes on; anything else reaches
// the poster. OnRemoved tells that the queue has dropped the listener.
class ImEventListener
{
public:
    virtual void OnEvent(const SmEvent& event) = 0;
    virtual void OnRemoved() = 0;

protected:
    // Implementations add their virtual destructor as the third operation; the queue owns none.
    ~ImEventListener() = default;
};
} // namespace NmDatabase
