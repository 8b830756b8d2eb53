/*
 * Compares the cost of LoadXml with two bare Xerces parses of the same configuration text.
 * BareXercesParse makes and releases a parser per document, so its distance from LoadXml shows
 * what the wrapper's own settings, checks and objects cost; its distance from the reusing variant
 * shows the price of a new parser. The bare runs keep the library's default parser settings, so
 * they accept document type declarations.
 */
#include "TestSupport/ToolkitConfigFixture.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <benchmark/benchmark.h>
#include <xercesc/dom/DOMConfiguration.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstring>

namespace
{
const char* const Text = NmXercesTest::ToolkitConfiguration;

void LoadXml(benchmark::State& state)
{
    // Copied once outside the loop, so that only the load is timed.
    const std::string text = Text;
    for (auto _ : state)
    {
        auto document = NmXerces::CmXmlWrapper().LoadXml(text);
        // The document dies at the end of each round, so its teardown counts towards the time.
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same parse straight on the library: a new parser per document, as LoadXml makes one.
void BareXercesParse(benchmark::State& state)
{
    NmXerces::CmXmlWrapper().LoadXml("<start/>"); // starts the library
    const size_t size = std::strlen(Text);
    // The registry is usable only after the load above has started the library.
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    for (auto _ : state)
    {
        xercesc::DOMLSParser* parser = static_cast<xercesc::DOMImplementationLS*>(implementation)
                                           ->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        xercesc::MemBufInputSource memory(reinterpret_cast<const XMLByte*>(Text), size, u"bench", false);
        xercesc::Wrapper4InputSource input(&memory, false);
        benchmark::DoNotOptimize(parser->parse(&input));
        // Frees the parsed document too, since it belongs to the parser.
        parser->release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// A parser kept across documents, the fastest the library parses.
void BareXercesParseReusingParser(benchmark::State& state)
{
    // Starts the library before the registry is asked, and keeps that one-time cost out of the
    // loop.
    NmXerces::CmXmlWrapper().LoadXml("<start/>");
    const size_t size = std::strlen(Text);
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    xercesc::DOMLSParser* parser = static_cast<xercesc::DOMImplementationLS*>(implementation)
                                       ->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
    for (auto _ : state)
    {
        xercesc::MemBufInputSource memory(reinterpret_cast<const XMLByte*>(Text), size, u"bench", false);
        xercesc::Wrapper4InputSource input(&memory, false);
        benchmark::DoNotOptimize(parser->parse(&input));
        // A parser keeps its documents until told otherwise; without this, memory would grow with
        // each round.
        parser->resetDocumentPool();
    }
    parser->release();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
} // namespace

BENCHMARK(LoadXml);
BENCHMARK(BareXercesParse);
BENCHMARK(BareXercesParseReusingParser);
