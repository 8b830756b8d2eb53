// XPath selection through the document wrapper against the same XPath engine used alone on the
// same DOM documents (a wrapper built by the engine's defaults, evaluated from the document).
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <benchmark/benchmark.h>
#include <xalanc/XPath/NodeRefList.hpp>
#include <xalanc/XalanDOM/XalanDocument.hpp>
#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xalanc/XercesParserLiaison/XercesDOMSupport.hpp>
#include <xalanc/XercesParserLiaison/XercesParserLiaison.hpp>
#include <xercesc/dom/DOMDocument.hpp>

#include <map>
#include <memory>
#include <string>

namespace
{
// `nodes` elements: groups of ten items under the root, each item with an attribute k counting
// 0 to 9 when `attributes`.
const std::shared_ptr<NmXerces::CmXmlDocumentWrapper>& Document(int64_t nodes, bool attributes)
{
    // Kept to the end of the process: the XML library may be shut down before static objects die.
    static auto* documents = new std::map<int64_t, std::shared_ptr<NmXerces::CmXmlDocumentWrapper>>;
    auto& document = (*documents)[attributes ? nodes : -nodes];
    if (document == nullptr)
    {
        std::string xml = "<r>";
        for (int64_t group = 0; group < nodes / 11; ++group)
        {
            xml += "<group>";
            for (int item = 0; item < 10; ++item)
                xml += attributes ? "<item k='" + std::to_string(item) + "'>v</item>" : "<item>v</item>";
            xml += "</group>";
        }
        document = NmXerces::CmXmlWrapper().LoadXml(xml + "</r>");
    }
    return document;
}

struct SmCase
{
    const char* m_expression;
    bool m_attributes;
};

// Attribute tests; a reverse axis, whose nodes come back nearest first; positions alone, on a
// document without attributes (the engine's own map of attribute nodes grows faster than the
// document).
const SmCase Cases[] = {
    {"//item[@k='7']", true}, {"//item[@k='7']/preceding-sibling::item[2]", true}, {"//group/item[3]", false}};

void Wrapper(benchmark::State& state)
{
    const SmCase& selection = Cases[state.range(1)];
    const auto& document = Document(state.range(0), selection.m_attributes);
    const char* expression = selection.m_expression;
    size_t selected = 0;
    for (auto _ : state)
        selected = document->SelectNodes(expression).size();
    state.counters["selected"] = static_cast<double>(selected);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EngineAlone(benchmark::State& state)
{
    const SmCase& selection = Cases[state.range(1)];
    const auto& document = Document(state.range(0), selection.m_attributes);
    const xalanc::XalanDOMString expression(selection.m_expression);
    size_t selected = 0;
    for (auto _ : state)
    {
        xalanc::XercesParserLiaison liaison;
        xalanc::XercesDOMSupport domSupport(liaison);
        xalanc::XalanDocument* wrapped = liaison.createDocument(document->GetDocument());
        xalanc::XPathEvaluator evaluator;
        xalanc::NodeRefList nodes;
        evaluator.selectNodeList(nodes, domSupport, wrapped, expression.c_str());
        selected = nodes.getLength();
    }
    state.counters["selected"] = static_cast<double>(selected);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t selection = 0; selection < 3; ++selection)
        for (int64_t nodes : {11'000, 110'000, 1'100'000})
            benchmark->Args({nodes, selection});
    benchmark->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(Wrapper)->Apply(Sizes);
BENCHMARK(EngineAlone)->Apply(Sizes);
