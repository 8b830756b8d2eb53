/*
 * Turns decoder calls that yield at most one picture each into a push of a packet's pictures to
 * the consumer, one by one. Decode checks for a consumer and catches errors, DeliverAll runs the
 * loop, and Flush sends an empty packet down the same road. Settings, codec and adapter questions
 * pass straight to the decoder.
 */
#include "MediaProcessing/Video/DecoderFrontEnd/SequentialVideoDecoder.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DecoderFrontEnd/GenericVideoDecoderV2.h"
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericByteData.h"

namespace NmMediaProcessing
{
namespace
{
// Calls in a row without a picture after which a back end that keeps asking to be called again
// counts as stuck.
constexpr int CallBudget = 1000;
} // namespace

CmSequentialVideoDecoder::CmSequentialVideoDecoder()
    : m_decoder(CmGenericVideoDecoderV2::Create())
{
}

CmSequentialVideoDecoder::CmSequentialVideoDecoder(const SmVideoDecoderSettings& settings)
    : m_decoder(CmGenericVideoDecoderV2::Create(settings))
{
}

CmSequentialVideoDecoder::CmSequentialVideoDecoder(const SmVideoDecoderSettings& settings, ImDecoderConsumer* consumer)
    : m_decoder(CmGenericVideoDecoderV2::Create(settings))
    , m_consumer(consumer)
{
}

// Defined here because the header only declares ImGenericVideoDecoder, and the unique_ptr needs
// the full type to delete it.
CmSequentialVideoDecoder::~CmSequentialVideoDecoder() = default;

void CmSequentialVideoDecoder::SetConsumer(ImDecoderConsumer* consumer)
{
    m_consumer = consumer;
}

void CmSequentialVideoDecoder::Decode(const NmGenericByteData::CmGenericByteData& packet)
{
    if (m_consumer == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "No consumer has been set", 1);
    try
    {
        DeliverAll(packet);
    }
    catch (const NmError::CmError& error)
    {
        // The reset comes first because OnException may itself throw, which would leave the
        // decoder in its failed state.
        m_decoder->Reset();
        m_consumer->OnException(error);
    }
}

void CmSequentialVideoDecoder::DeliverAll(const NmGenericByteData::CmGenericByteData& packet)
{
    int budget = CallBudget;
    bool callAgain = false;
    // The same packet goes in again while callAgain is set: a packet with two pictures takes two
    // rounds, the first ending with true, the second with false.
    do
    {
        // Checked each round, since a callback may have called SetConsumer(nullptr); the packet's
        // remaining pictures are then dropped without an error.
        if (m_consumer == nullptr)
            return;
        m_decoder->SetGpuOutput(m_consumer->GetConsumerType() == ImDecoderConsumer::consumer_surfaces);
        bool produced = false;
        if (!m_decoder->Decode(packet, m_current, callAgain, produced))
        {
            m_consumer->OnDecodingFailed();
            return;
        }
        // m_current still holds the previous picture when a call yields none, so without the test
        // of produced that picture would go out twice.
        if (produced && m_current)
        {
            const uint32_t type = m_consumer->GetConsumerType();
            if (type == ImDecoderConsumer::consumer_images)
            {
                CmImage image = m_current->CopyToImage(true);
                if (auto* consumer = dynamic_cast<ImImageConsumer*>(m_consumer))
                    consumer->OnImage(image);
            }
            else if (type == ImDecoderConsumer::consumer_surfaces)
            {
                if (auto* consumer = dynamic_cast<ImSurfaceConsumer*>(m_consumer))
                    consumer->OnSurface(m_current);
            }
            // A picture counts even when neither branch took it. After 999 empty calls the budget
            // is 1, and a picture on the next call restores it to 1000.
            budget = CallBudget;
        }
        else
            --budget;
    } while (callAgain && budget > 0);
    if (callAgain)
        throw NmError::CmIntegrityError(QM_LOCATION, "Decoding sanity limit reached", 1);
}

void CmSequentialVideoDecoder::Flush()
{
    Decode(NmGenericByteData::CmGenericByteData());
}

void CmSequentialVideoDecoder::Reset()
{
    m_decoder->Reset();
}

const SmVideoDecoderSettings& CmSequentialVideoDecoder::GetSettings()
{
    return m_decoder->GetSettings();
}

void CmSequentialVideoDecoder::SetSettings(const SmVideoDecoderSettings& settings)
{
    m_decoder->SetSettings(settings);
}

uint32_t CmSequentialVideoDecoder::GetCodec()
{
    return m_decoder->GetCodec();
}

uint32_t CmSequentialVideoDecoder::GetDecoderImplementation()
{
    return m_decoder->GetDecoderImplementation();
}

bool CmSequentialVideoDecoder::IsNvidiaDecoder()
{
    return m_decoder->IsNvidiaDecoder();
}

void CmSequentialVideoDecoder::GetAdapterInformation(std::string& name, std::string& deviceId)
{
    m_decoder->GetAdapterInformation(name, deviceId);
}
} // namespace NmMediaProcessing
