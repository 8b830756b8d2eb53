#pragma once

#include "Primitives/File/File.h"

#include <cstdint>
#include <fstream>

namespace NmFile
{
// Opens `stream` for output on the file with `mode`, other openers allowed; while it fails and
// fewer than `retries` retries were made, waits 200 ms and tries again. No error of its own: the
// caller reads the outcome from the stream's state.
void OpenFileStreamWithRetry(const CmFile& file, std::ofstream& stream, std::ios_base::openmode mode, int32_t retries);
} // namespace NmFile
