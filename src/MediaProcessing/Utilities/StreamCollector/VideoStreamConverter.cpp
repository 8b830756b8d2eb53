/*
 * Hands each conversion unchanged to an implementation object that the converter creates for
 * itself and owns, which keeps the collector classes out of the public header.
 */
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverter.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverterImpl.h"

namespace NmMediaProcessing
{
CmVideoStreamConverter::CmVideoStreamConverter()
    : m_impl(std::make_unique<CmVideoStreamConverterImpl>())
{
}

// Defaulted here because unique_ptr needs the complete implementation type to delete it.
CmVideoStreamConverter::~CmVideoStreamConverter() = default;

NmGenericByteData::CmGenericVideoByteDataBlock* CmVideoStreamConverter::Convert(
    const std::vector<buffer_t>& buffers, const NmTimeStamp::CmTimeStamp& explicitTime, bool ensureOwnCopy,
    bool endAtLastFrame, bool keyFramesOnly)
{
    return m_impl->Convert(buffers, explicitTime, ensureOwnCopy, endAtLastFrame, keyFramesOnly);
}
} // namespace NmMediaProcessing
