#pragma once

#include "Platform/MxPeg/MxPEGParser.h"
#include "Platform/MxPeg/MxmException.h"
#include "Platform/MxPeg/StreamMemoryBuffer.h"
#include "Platform/MxPeg/UndecodedMxPEGFrameReceiverWrapper.h"

#include <memory>
#include <string>

namespace NmMediaProcessing
{
// The three MxPEG stream objects the analyzer, the splitter and the decoder drive: memory buffer
// to parser to frame receiver, made and connected together.
struct SmMxPEGParsing
{
    std::unique_ptr<mx::MxPEGParser> m_parser = std::make_unique<mx::MxPEGParser>();
    std::unique_ptr<mx::StreamMemoryBuffer> m_buffer = std::make_unique<mx::StreamMemoryBuffer>();
    std::unique_ptr<mx::UndecodedMxPEGFrameReceiverWrapper> m_receiver =
        std::make_unique<mx::UndecodedMxPEGFrameReceiverWrapper>();

    SmMxPEGParsing()
    {
        m_parser->setStreamSource(m_buffer.get());
        m_parser->setUndecodedFrameReceiver(m_receiver.get());
        m_buffer->activate();
        m_parser->activate();
    }
    void Reset()
    {
        m_parser->reset();
        m_buffer->reset();
        m_receiver->reset();
    }
};

// An MxPEG failure's texts after `prefix`, joined by ": ".
inline std::string MxPEGMessage(const std::string& prefix, const mx::mxmException& error)
{
    return prefix + error.what();
}
} // namespace NmMediaProcessing
