/*
 * Gives the InitFromConstant values 0, 1 and 2 the names Now, Earliest and Latest, so that callers
 * need not know the numbers.
 */
#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

namespace NmDatabase::NmTableTime
{
inline NmTimeStamp::CmTimeStamp FromConstant(uint32_t constant)
{
    NmTimeStamp::CmTimeStamp stamp;
    stamp.InitFromConstant(constant);
    return stamp;
}
inline NmTimeStamp::CmTimeStamp Now()
{
    return FromConstant(0);
}
inline NmTimeStamp::CmTimeStamp Earliest()
{
    return FromConstant(1);
}
inline NmTimeStamp::CmTimeStamp Latest()
{
    return FromConstant(2);
}
} // namespace NmDatabase::NmTableTime
