#pragma once

#include "Toolkits/Framework/Core/Data.h"

namespace NmToolkit
{
// The result item of an export: what it carries are its properties.
class ImExportData : public ImData
{
};
} // namespace NmToolkit
