/*
 * Connects libjpeg's error callbacks to the codec classes: fatal errors become a stored status and
 * a jump, and an early end of input sets a flag.
 */
#include "Platform/Jpeg/JpegErrorManager.h"

#include <jerror.h>

namespace UIC
{
namespace
{
SmJpegErrorManager& ManagerOf(j_common_ptr info)
{
    return *reinterpret_cast<SmJpegErrorManager*>(info->err);
}

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    SmJpegErrorManager& manager = ManagerOf(info);
    manager.m_status = info->err->msg_code == JERR_OUT_OF_MEMORY ? JPEG_ERR_ALLOC : JPEG_ERR_INTERNAL;
    std::longjmp(manager.m_jump, 1);
}

void EmitMessage(j_common_ptr info, int level)
{
    // Warnings have level -1; trace messages, from 0 up, are ignored.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        ManagerOf(info).m_inputEnded = true;
}

void OutputMessage(j_common_ptr)
{
}
} // namespace

void SmJpegErrorManager::Install(j_common_ptr info)
{
    // Fills in the library's default handlers, so it must precede the overrides.
    info->err = jpeg_std_error(&m_library);
    m_library.error_exit = ErrorExit;
    m_library.emit_message = EmitMessage;
    m_library.output_message = OutputMessage;
}

void SmJpegErrorManager::Clear()
{
    m_inputEnded = false;
    m_status = JPEG_OK;
}
} // namespace UIC
