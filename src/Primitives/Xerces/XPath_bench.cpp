// XPath selections through the document wrapper, from one to fifty megabytes of many small items:
// selections on a loaded document, and the whole job (load the text, select) against xmllint
// doing the same on the same file in the same run, beside the library's bare parse of that text. Wall time: the peer
// runs in a process of its own.
#include "Primitives/Xerces/XPathDocumentsTestSupport.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "TestSupport/BenchScratchFolder.h"

#include <benchmark/benchmark.h>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr int64_t MB = 1 << 20;

// Attribute tests; a reverse axis, whose nodes come back nearest first; positions alone.
const char* const Expressions[] = {"//item[@k='7']", "//item[@k='7']/preceding-sibling::item[2]", "//group/item[3]"};

// The text of `megabytes`, and the file xmllint reads it from. One size is kept at a time: the
// large ones take gigabytes once loaded.
const std::string& Text(int64_t megabytes, std::string* file = nullptr)
{
    static int64_t size = 0;
    static std::string text;
    if (size != megabytes)
    {
        text = NmXercesTest::ItemsDocument(static_cast<size_t>(megabytes * MB));
        std::ofstream(NmTestSupport::BenchScratchFolder() / "items.xml", std::ios::trunc) << text;
        size = megabytes;
    }
    if (file != nullptr)
        *file = (NmTestSupport::BenchScratchFolder() / "items.xml").string();
    return text;
}

// The loaded document of `megabytes`, one at a time. Kept past the end of main: the XML library
// may be shut down before static objects die.
NmXerces::CmXmlDocumentWrapper& Loaded(int64_t megabytes)
{
    static int64_t size = 0;
    static auto* document = new std::shared_ptr<NmXerces::CmXmlDocumentWrapper>;
    if (size != megabytes)
    {
        document->reset();
        *document = NmXerces::CmXmlWrapper().LoadXml(Text(megabytes));
        size = megabytes;
    }
    return **document;
}

void Finish(benchmark::State& state, size_t selected)
{
    state.counters["selected"] = static_cast<double>(selected);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * MB);
}

// Repeated selections on one loaded document: the engine's copy is made before the first and kept.
void Selection(benchmark::State& state)
{
    NmXerces::CmXmlDocumentWrapper& document = Loaded(state.range(0));
    const char* expression = Expressions[state.range(1)];
    size_t selected = document.SelectNodes(expression).size();
    for (auto _ : state)
        selected = document.SelectNodes(expression).size();
    Finish(state, selected);
}

// The first selection after a change, which makes the engine's copy anew.
void FirstSelection(benchmark::State& state)
{
    NmXerces::CmXmlDocumentWrapper& document = Loaded(state.range(0));
    const char* expression = Expressions[state.range(1)];
    size_t selected = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        document.DocumentChanged();
        state.ResumeTiming();
        selected = document.SelectNodes(expression).size();
    }
    Finish(state, selected);
}

// What xmllint does with the file: load the text, select, hand out the nodes.
void LoadAndSelect(benchmark::State& state)
{
    const std::string& text = Text(state.range(0));
    size_t selected = 0;
    for (auto _ : state)
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(text);
        selected = document->SelectNodes(Expressions[0]).size();
    }
    Finish(state, selected);
}

// The library's own parse of the same text into its document, released again: what any load costs
// before the first selection.
void BareXercesParse(benchmark::State& state)
{
    const std::string& text = Text(state.range(0));
    NmXerces::CmXmlWrapper().LoadXml("<start/>"); // starts the library
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    for (auto _ : state)
    {
        xercesc::DOMLSParser* parser = static_cast<xercesc::DOMImplementationLS*>(implementation)
                                           ->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
        xercesc::MemBufInputSource memory(reinterpret_cast<const XMLByte*>(text.data()), text.size(), u"bench", false);
        xercesc::Wrapper4InputSource input(&memory, false);
        benchmark::DoNotOptimize(parser->parse(&input));
        parser->release();
    }
    Finish(state, 0);
}

void Xmllint(benchmark::State& state)
{
    std::string file;
    Text(state.range(0), &file);
    const std::string command = std::string("xmllint --xpath \"") + Expressions[0] + "\" '" + file + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xmllint failed");
    Finish(state, 0);
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t megabytes : {1, 2, 4, 8, 16, 50})
        benchmark->Args({megabytes});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

void SizesAndExpressions(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t megabytes : {1, 16, 50})
        for (int64_t expression = 0; expression < 3; ++expression)
            benchmark->Args({megabytes, expression});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK(LoadAndSelect)->Apply(Sizes);
BENCHMARK(BareXercesParse)->Apply(Sizes);
BENCHMARK(Xmllint)->Apply(Sizes);
BENCHMARK(Selection)->Apply(SizesAndExpressions);
BENCHMARK(FirstSelection)->Apply(SizesAndExpressions);
