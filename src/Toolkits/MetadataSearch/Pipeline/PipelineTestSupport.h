#pragma once

#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/MetadataSearch/Pipeline/ConcatenatedData.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"
#include "Toolkits/MetadataSearch/Pipeline/ExpandedData.h"
#include "Toolkits/MetadataSearch/Host/QueryError.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineData.h"
#include "Toolkits/MetadataSearch/Pipeline/SlicedData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace NmTestSupport
{
// An engine sample, optionally answering the declaration `property`.
inline std::shared_ptr<NmToolkit::ImData> Sample(int64_t begin, int64_t end, const std::string& name = "",
                                                 bool start = false, bool stop = false,
                                                 const std::string& property = "")
{
    auto sample =
        std::make_shared<NmToolkit::CmSearchEngineData>(NmTimeStamp::CmTimeStamp(begin), NmTimeStamp::CmTimeStamp(end),
                                                        name, new std::vector<uint8_t>(1, 0), nullptr, start, stop);
    if (!property.empty())
        sample->SetProperty(NmToolkit::SearchPropertyName, new NmToolkit::CmStringProperty(property));
    return sample;
}

inline std::shared_ptr<NmToolkit::ImData> Error(const std::string& text)
{
    return std::make_shared<NmToolkit::CmQueryError>(text);
}

// One item as text: "end", "error <text>", a slice "[begin-end a, b]", another result
// "begin-end name" followed by "^trigger" when it has a trigger time, "x" for items of two
// samples and more.
inline std::string Describe(const std::shared_ptr<NmToolkit::ImData>& item)
{
    using namespace NmToolkit;
    if (!item)
        return "end";
    if (IsOutOfBand(*item))
        return "error " + std::string(reinterpret_cast<const char*>(item->GetDataPointer()), item->GetDataSize());
    const std::string span = std::to_string(item->GetBeginTimeStamp()) + "-" + std::to_string(item->GetEndTimeStamp());
    const auto* search = dynamic_cast<const ImSearchData*>(item.get());
    const std::string name = search != nullptr ? search->GetText() : "?";
    if (dynamic_cast<const CmSlicedData*>(item.get()) != nullptr)
        return "[" + span + " " + name + "]";
    std::string text = span + " " + name;
    if (const auto* concatenated = dynamic_cast<const CmConcatenatedData*>(item.get()))
        text += " x" + std::to_string(concatenated->GetItems().size());
    if (const auto* trigger = dynamic_cast<const ImUTCTimeProperty*>(item->GetProperty("TriggerTime")))
        text += " ^" + std::to_string(trigger->GetValue());
    return text;
}

inline std::string Describe(const NmToolkit::DataList& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : "; ") + Describe(item);
    return text;
}

// One call of a transformer: its input and what it should output, as Describe writes it.
struct SmTransformStep
{
    NmToolkit::DataList input;
    std::string output;
};

// Feeds the steps to `transformer` in order, checking each output.
inline void RunSteps(NmToolkit::ImDataTransformer& transformer, const std::vector<SmTransformStep>& steps,
                     const char* what)
{
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].output, Describe(transformer.Transform(steps[i].input))) << what << ", step " << i;
}
} // namespace NmTestSupport
