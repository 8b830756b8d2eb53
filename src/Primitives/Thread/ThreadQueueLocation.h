#pragma once

#include <string>

namespace NmThread
{
// The location text of a member of the thread queue with its element type spelled out:
// "NmThread::CmThreadQueue<int>::Enqueue (line path, 42)".
std::string ThreadQueueLocation(const char* prettyFunction, const char* file, int line);
} // namespace NmThread
