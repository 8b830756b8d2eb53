#pragma once

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Chains under test run over the scripted "source"/"probe" of the test copy of the library, which
// the toolkit factories of the test program find beside it; "generic"/"probe" reads the probes'
// journals and drives the library's clock (ProbeToolkits.h, ProbeScript.h).
namespace NmChainTest
{
using calls_t = std::vector<std::string>;

inline constexpr int64_t T0 = 1'700'000'000'000;

// One item of a probe's script.
class CmItem
{
public:
    explicit CmItem(int64_t begin, std::string kind = "video")
        : m_begin(begin)
        , m_kind(std::move(kind))
    {
    }

    CmItem& Delta()
    {
        m_attributes += " key=\"false\"";
        return *this;
    }
    CmItem& Flags(const std::string& names)
    {
        m_attributes += " flags=\"" + names + "\"";
        return *this;
    }
    CmItem& Mask(uint64_t identifier)
    {
        m_attributes += " mask=\"" + std::to_string(identifier) + "\"";
        return *this;
    }
    // A mask with cells, written as a chain's "mask" setting ("2x2;10;01").
    CmItem& Mask(uint64_t identifier, const std::string& grid)
    {
        m_attributes += " mask=\"" + std::to_string(identifier) + "\" grid=\"" + grid + "\"";
        return *this;
    }
    // An image's size (its samples are (3 x + 5 y) mod 256).
    CmItem& Size(uint64_t width, uint64_t height)
    {
        m_attributes += " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
        return *this;
    }
    // An image's colour-matrix detail (color_subformat_t); 0 names none.
    CmItem& Subformat(uint32_t subformat)
    {
        m_attributes += " subformat=\"" + std::to_string(subformat) + "\"";
        return *this;
    }
    // A metadata item's payload text.
    CmItem& Body(const std::string& text)
    {
        std::string escaped;
        for (const char c : text)
        {
            switch (c)
            {
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '&': escaped += "&amp;"; break;
            case '"': escaped += "&quot;"; break;
            case '\n': escaped += "&#10;"; break;
            default: escaped += c;
            }
        }
        m_attributes += " body=\"" + escaped + "\"";
        return *this;
    }
    // Live only: ready from this wall-clock time.
    CmItem& At(int64_t readyAt)
    {
        m_attributes += " at=\"" + std::to_string(readyAt) + "\"";
        return *this;
    }

    std::string Xml() const
    {
        return "<item kind=\"" + m_kind + "\" begin=\"" + std::to_string(m_begin) + "\"" + m_attributes + "/>";
    }

private:
    int64_t m_begin;
    std::string m_kind;
    std::string m_attributes;
};

inline std::string Xml(const std::vector<CmItem>& items)
{
    std::string xml;
    for (const CmItem& item : items)
        xml += item.Xml();
    return xml;
}

// `count` video frames `spacing` ms apart from `first`; every `keyEvery`-th a key frame.
inline std::vector<CmItem> Frames(int64_t first, int64_t spacing, size_t count, size_t keyEvery = 1)
{
    std::vector<CmItem> frames;
    for (size_t i = 0; i < count; ++i)
    {
        frames.emplace_back(first + static_cast<int64_t>(i) * spacing);
        if (i % keyEvery != 0)
            frames.back().Delta();
    }
    return frames;
}

// A probe's configuration, also the form of a nested "toolkit" node: its script goes in `config`.
inline std::string Probe(const std::string& config, const std::string& type = "source")
{
    return "<toolkit type=\"" + type + "\"><provider>probe</provider><config>" + config + "</config></toolkit>";
}

inline std::string Chain(const std::string& element)
{
    return "<toolkit type=\"source\"><provider>dxr</provider><config>" + element + "</config></toolkit>";
}

// The answers of "generic"/"probe": journals, configurations and the library's clock.
class CmProbeService
{
public:
    CmProbeService()
        : m_service(m_factory.CreateToolkit(Probe("", "generic")))
    {
    }
    ~CmProbeService() { m_factory.DeleteToolkit(m_service); }
    CmProbeService(const CmProbeService&) = delete;
    CmProbeService& operator=(const CmProbeService&) = delete;

    std::string Ask(const std::string& request) const
    {
        std::string response;
        dynamic_cast<NmToolkit::ImServiceToolkit&>(*m_service).ProcessRequest(request, response);
        return response;
    }

    // The calls journaled under `name` since the last Take, which forgets them.
    calls_t Take(const std::string& name = "probe") const { return Lines(Ask("take " + name)); }
    calls_t Journal(const std::string& name = "probe") const { return Lines(Ask("journal " + name)); }
    // Waits in real time until `call` is in the untaken journal `count` times.
    bool Await(const std::string& call, size_t count = 1, const std::string& name = "probe") const
    {
        return Ask("await " + name + " " + std::to_string(count) + " " + call) == "true";
    }
    std::string Configuration(const std::string& name = "probe") const { return Ask("configuration " + name); }
    int LiveProbes() const { return std::stoi(Ask("live")) - 1; }

private:
    static calls_t Lines(const std::string& text)
    {
        calls_t lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    NmToolkit::CmToolkitFactory m_factory;
    NmToolkit::ImToolkit* m_service;
};

// A simulated clock for the library (its chains and probes), the wall clock starting at T0, for
// the scope of a test.
class CmLibraryClock
{
public:
    explicit CmLibraryClock(const CmProbeService& service, int64_t wallMilliseconds = T0)
        : m_service(service)
    {
        m_service.Ask("clock install " + std::to_string(wallMilliseconds));
    }
    ~CmLibraryClock() { m_service.Ask("clock remove"); }
    CmLibraryClock(const CmLibraryClock&) = delete;
    CmLibraryClock& operator=(const CmLibraryClock&) = delete;

    void Advance(int64_t milliseconds) const { m_service.Ask("clock advance " + std::to_string(milliseconds)); }
    bool WaitForWaiters(uint32_t count = 1) const
    {
        return m_service.Ask("clock waiters " + std::to_string(count)) == "true";
    }
    // As WaitForWaiters, counting only waits that end `milliseconds` from now.
    bool WaitForWaitsEndingIn(int64_t milliseconds, uint32_t count = 1) const
    {
        return m_service.Ask("clock ending " + std::to_string(milliseconds) + " " + std::to_string(count)) == "true";
    }
    // Advances and waits in real time (up to `realMilliseconds`) until a thread has moved on and
    // waits again; false when none did, as when the advance reached no thread's deadline.
    bool Step(int64_t milliseconds, uint32_t realMilliseconds = 10'000) const
    {
        const std::string begun = m_service.Ask("clock begun");
        Advance(milliseconds);
        return m_service.Ask("clock settled " + begun + " " + std::to_string(realMilliseconds)) == "true";
    }

private:
    const CmProbeService& m_service;
};

// An element of the test program over its configuration node, connected for playback with
// `requested` and standing on the first item.
template <class Element>
std::unique_ptr<Element> Connected(const std::string& node, NmToolkit::property_names_t requested = {})
{
    auto element = std::make_unique<Element>(NmXerces::CmXmlWrapper().LoadXml(node)->GetRootNode());
    NmToolkit::property_names_t supported;
    element->Connect(requested, supported, 1000);
    element->MoveFirst();
    return element;
}

// The item at the cursor; null when none is handed out.
inline std::unique_ptr<NmToolkit::ImData> ReadItem(NmToolkit::ImPlaybackSourceToolkit& source)
{
    NmToolkit::ImData* data = nullptr;
    const auto status = source.GetData(data);
    return std::unique_ptr<NmToolkit::ImData>(
        status == NmToolkit::ImPlaybackSourceToolkit::get_data_status_ok ? data : nullptr);
}

// A toolkit made through the library's CreateInstance, as a caller of the library gets it.
class CmChainUnderTest
{
public:
    explicit CmChainUnderTest(const std::string& configuration)
        : m_toolkit(m_factory.CreateToolkit(configuration))
    {
    }
    ~CmChainUnderTest() { m_factory.DeleteToolkit(m_toolkit); }
    CmChainUnderTest(const CmChainUnderTest&) = delete;
    CmChainUnderTest& operator=(const CmChainUnderTest&) = delete;

    NmToolkit::ImLiveSourceToolkit& Live() { return dynamic_cast<NmToolkit::ImLiveSourceToolkit&>(*m_toolkit); }
    NmToolkit::ImPlaybackSourceToolkit& Playback()
    {
        return dynamic_cast<NmToolkit::ImPlaybackSourceToolkit&>(*m_toolkit);
    }

    // Connects and starts the live stream.
    void StartLive()
    {
        Live().Connect(1000);
        Live().StartLiveStream(nullptr);
    }
    // The begin time of the next live item, or none when GetLiveData reports none.
    std::optional<int64_t> ReadLive(int64_t timeout)
    {
        NmToolkit::ImData* data = nullptr;
        if (!Live().GetLiveData(data, timeout))
            return std::nullopt;
        const std::unique_ptr<NmToolkit::ImData> item(data);
        EXPECT_NE(nullptr, item);
        return item != nullptr ? std::optional<int64_t>(item->GetBeginTimeStamp()) : std::nullopt;
    }

private:
    NmToolkit::CmToolkitFactory m_factory;
    NmToolkit::ImToolkit* m_toolkit;
};
} // namespace NmChainTest
