#pragma once

namespace NmMediaProcessing
{
// An optional companion object of an image, cloned with its attributes and dropped by Clear.
class ImImageExtension
{
public:
    virtual ~ImImageExtension() = default;
    // A heap copy owned by the caller.
    virtual ImImageExtension* Clone() const = 0;
};
} // namespace NmMediaProcessing
