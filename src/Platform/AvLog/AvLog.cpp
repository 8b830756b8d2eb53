#include "Platform/AvLog/AvLog.h"

#include "Platform/DebugOutput/DebugOutput.h"

extern "C"
{
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace NmPlatform
{
namespace
{
void ToDebugOutput(void* context, int level, const char* format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    // One prefix state per thread, as the library's own writer keeps it, so continued lines
    // carry no second prefix.
    thread_local int printPrefix = 1;
    char line[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, line, sizeof line, &printPrefix);
    va_end(copy);
    OutputDebugStringA(line);
}
} // namespace

void RouteAvLogToDebugOutput()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&ToDebugOutput); });
}
} // namespace NmPlatform
