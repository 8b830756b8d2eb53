#pragma once

#include <memory>
#include <string>

namespace NmDatabase
{
class IMasterTable;

// Makes the master table of a name that has none yet.
class IMasterTableFactory
{
public:
    virtual std::shared_ptr<IMasterTable> CreateMasterTable(const std::string& name) = 0;

protected:
    ~IMasterTableFactory() = default;
};
} // namespace NmDatabase
