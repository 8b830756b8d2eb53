#pragma once

#include "Platform/Jpeg/JpegTypes.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace UIC
{
// libjpeg reports failures by calling error_exit, which must not return: it jumps back to the
// setjmp of the codec call that is running, which turns it into a status. Warnings are silent;
// the one of an input that ended early is remembered, since the decoded rows are still worth
// keeping then. Functions that set the jump point hold no object with a destructor.
struct SmJpegErrorManager
{
    jpeg_error_mgr m_library; // first: libjpeg sees this struct as its error manager
    std::jmp_buf m_jump;
    bool m_inputEnded = false;
    JERRCODE m_status = JPEG_OK;

    void Install(j_common_ptr info);
    void Clear();
};
} // namespace UIC
