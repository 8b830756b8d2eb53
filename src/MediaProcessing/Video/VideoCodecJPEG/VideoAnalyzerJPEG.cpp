/*
 * Finds the size of a JPEG picture by parsing its header, without decoding pixels. One decoder
 * member is reset and reused from call to call, fed by an input object that lives for a single
 * call. Bad arguments and decoder set-up errors are thrown, while bytes that don't parse give
 * false.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/VideoAnalyzerJPEG.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <new>

namespace NmMediaProcessing
{
CmVideoAnalyzerJPEG::CmVideoAnalyzerJPEG()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

bool CmVideoAnalyzerJPEG::Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution)
{
    // The decoder input takes an int length, so 2147483647 is the largest size the cast below can
    // carry.
    if (data == nullptr || size == 0 || size > 2147483647u)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid input parameters given", 3);
    m_decoder.Reset();
    UIC::CMemBuffInput input;
    if (input.Open(data, static_cast<int>(size)) != UIC::BaseStream::StatusOk)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error opening JPEG decoder data input", 1);
    if (m_decoder.SetSource(&input) != UIC::JPEG_OK)
        throw NmError::CmIntegrityError(QM_LOCATION, "Error setting JPEG decoder data source", 1);
    int width = 0;
    int height = 0;
    int channels = 0;
    int precision = 0;
    UIC::JCOLOR color = UIC::JC_UNKNOWN;
    UIC::JSS sampling = UIC::JS_OTHER;
    const UIC::JERRCODE status = m_decoder.ReadHeader(&width, &height, &channels, &color, &sampling, &precision);
    // Running out of memory says nothing about the bytes, so it must not end up as false.
    if (status == UIC::JPEG_ERR_ALLOC)
        throw std::bad_alloc();
    input.Close();
    if (status != UIC::JPEG_OK)
    {
        // Wipes a size left in the caller's object by an earlier call.
        resolution = SmResolution();
        return false;
    }
    resolution.m_width = static_cast<uint64_t>(static_cast<int64_t>(width));
    resolution.m_height = static_cast<uint64_t>(static_cast<int64_t>(height));
    return true;
}
} // namespace NmMediaProcessing
