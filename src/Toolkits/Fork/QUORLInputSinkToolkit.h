#pragma once

#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Framework/Core/SinkToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Fork/QUORLInputSink.h"

#include <memory>
#include <string>

namespace NmToolkit
{
// A fork sink ("source"/"quorl" with get_sink): the writing end of a piped fork input, for a
// caller that produces its items itself. It neither connects nor starts the input: what it
// writes is queued whether or not branches read it. No lock of its own and nothing to wait for;
// the input serialises PutData.
class CmQUORLInputSinkToolkit : public ImSinkToolkit
{
public:
    // Never fails: a configuration without a usable nested input (or one whose nested toolkit
    // raised an XML error) makes a sink whose Connect fails.
    explicit CmQUORLInputSinkToolkit(const std::string& configuration);
    CmQUORLInputSinkToolkit(const CmQUORLInputSinkToolkit&) = delete;
    CmQUORLInputSinkToolkit& operator=(const CmQUORLInputSinkToolkit&) = delete;
    ~CmQUORLInputSinkToolkit() override;

    void Break() override {}
    // Without an input sink in pipe mode: CmConfigurationError<0>.
    void Connect() override;
    void Disconnect() override { m_connected = false; }
    void Flush() override {}
    void Reset() override {}
    // Not connected: CmNotConnectedError<1>.
    void PutData(ImData* data) override;

private:
    void CreateNestedToolkit(const std::string& configuration);

    bool m_connected = false;
    ImCompositeToolkit* m_nested = nullptr;
    ImQUORLInputSink* m_inputSink = nullptr;
    std::unique_ptr<ImToolkitFactory> m_factory;
};
} // namespace NmToolkit
