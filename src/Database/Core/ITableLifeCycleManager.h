#pragma once

#include "Primitives/Common/CiString.h"

#include <memory>

namespace NmDatabase
{
class CmTableWrapperSharedPtr;
namespace NmInterface
{
class ImTable;
}

// Gives registered tables out opened, and takes them back when their handle goes.
class ImTableLifeCycleManager
{
public:
    // The registered table of that name, opened once more.
    virtual std::shared_ptr<NmInterface::ImTable> OpenTable(const NmCommon::cistring_t& name) = 0;
    // Closes the use of the table the handle holds.
    virtual void ReleaseTable(CmTableWrapperSharedPtr& handle) = 0;

protected:
    ~ImTableLifeCycleManager() = default;
};
} // namespace NmDatabase
