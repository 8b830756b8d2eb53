#pragma once

#include "Toolkits/Framework/Core/Data.h"

namespace NmToolkit
{
// Descriptive data of a stream, told apart from media by its type only.
class ImMetaData : public ImData
{
};
} // namespace NmToolkit
