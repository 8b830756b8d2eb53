#pragma once

#include <memory>

namespace NmDatabase
{
class CmTableBank;
namespace NmInterface
{
class ImTable;
}

// Makes the table objects of a database, each over its table bank, with the settings every
// table of the database shares. Any thread may call it.
class ImTableFactory
{
public:
    virtual std::shared_ptr<NmInterface::ImTable> CreateTable(std::shared_ptr<CmTableBank> bank) = 0;

protected:
    ~ImTableFactory() = default;
};
} // namespace NmDatabase
