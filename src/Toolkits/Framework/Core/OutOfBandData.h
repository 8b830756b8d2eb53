#pragma once

#include "Toolkits/Framework/Core/Data.h"

namespace NmToolkit
{
// Data that arrives beside the media stream (status reports, errors); chains pass it unchanged.
class ImOutOfBandData : public ImData
{
};
} // namespace NmToolkit
