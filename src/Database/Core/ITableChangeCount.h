#pragma once

#include <cstdint>

namespace NmDatabase
{
namespace NmInterface
{
// A read cursor that can tell cheaply whether its table changed: the count grows with every
// record added to, changed in or removed from the table, so while it stands still every move
// and read answers as before. A reader that keeps answers across operations asks it first.
class ImTableChangeCount
{
public:
    virtual uint64_t GetTableChangeCount() = 0;

protected:
    ~ImTableChangeCount() = default;
};
} // namespace NmInterface
} // namespace NmDatabase
