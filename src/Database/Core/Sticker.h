#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <string>

namespace NmDatabase
{
// A time range of a table marked with an id (UTF-8; ids compare without letter case), so that
// archiving and deletion treat the recordings in it apart. Valid when end is not before begin.
struct SmSticker
{
    std::string m_id;
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
};
} // namespace NmDatabase
