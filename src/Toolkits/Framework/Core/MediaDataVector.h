#pragma once

#include "Toolkits/Framework/Core/MediaData.h"

#include <vector>

namespace NmToolkit
{
// A group of media items handed out as one.
class ImMediaDataVector : public ImMediaData
{
public:
    // The contained items in order; they belong to the vector and live as long as it does.
    virtual std::vector<ImMediaData*> GetMediaData() const = 0;
};
} // namespace NmToolkit
