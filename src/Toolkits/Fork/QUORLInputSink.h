#pragma once

#include "Toolkits/Framework/Core/Data.h"

namespace NmToolkit
{
// The writing face of a fork input: what a fork sink hands its items to. Never deleted through
// this face; the input is destroyed as the toolkit it is.
class ImQUORLInputSink
{
public:
    // True when the input takes its items from sinks rather than from an inner toolkit.
    virtual bool IsPipe() const = 0;
    // Queues a copy of the item for the branches (the caller keeps the item).
    virtual void PutData(ImData* data) = 0;

protected:
    ~ImQUORLInputSink() = default;
};
} // namespace NmToolkit
