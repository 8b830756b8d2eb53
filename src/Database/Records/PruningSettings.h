#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

namespace NmDatabase
{
// How an archive run thins out a table's media column on the way: keep only the first
// sub-record of every media record, and keep one media record per interval (zero: all).
struct SmPruningSettings
{
    bool m_keepFirstSubRecord = false;
    NmTimeStamp::CmTimeSpan m_interval;
};
} // namespace NmDatabase
