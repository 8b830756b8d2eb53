/*
 * Forwards both ways of converting to one implementation object that lives as long as the
 * converter, so a splitter made for one buffer can serve the next. Both entries share
 * ConvertVideoData, and only the in-place one hands it the block to take over. An exception goes
 * on to the caller unchanged.
 */
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverter.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterImpl.h"
#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmMediaProcessing
{
CmVideoBlockConverter::CmVideoBlockConverter()
    : m_impl(std::make_unique<CmVideoBlockConverterImpl>())
{
}

// Defined here because deleting the implementation needs its complete type, which the header only
// declares.
CmVideoBlockConverter::~CmVideoBlockConverter() = default;

bool CmVideoBlockConverter::Convert(const uint8_t* data, uint64_t length, const NmTimeStamp::CmTimeStamp& defaultTime,
                                    packet_list_t& output, bool keyFrameOnly, uint16_t startSequenceNumber)
{
    try
    {
        return m_impl->ConvertVideoData(data, length, defaultTime, output, keyFrameOnly, startSequenceNumber);
    }
    catch (...)
    {
        // The caller gets no part of a conversion that failed.
        output.clear();
        throw;
    }
}

bool CmVideoBlockConverter::ConvertInPlace(std::unique_ptr<uint8_t[]>& block, uint64_t length,
                                           const NmTimeStamp::CmTimeStamp& defaultTime, packet_list_t& output,
                                           bool keyFrameOnly, uint16_t startSequenceNumber)
{
    try
    {
        // A null block gives null data, which ConvertVideoData rejects with an exception, so no
        // offset is added to a null pointer.
        const uint8_t* data = block ? block.get() + NmGenericByteData::kVideoStreamHeaderLength : nullptr;
        return m_impl->ConvertVideoData(data, length, defaultTime, output, keyFrameOnly, startSequenceNumber, &block);
    }
    catch (...)
    {
        // The caller gets no part of a conversion that failed.
        output.clear();
        throw;
    }
}
} // namespace NmMediaProcessing
