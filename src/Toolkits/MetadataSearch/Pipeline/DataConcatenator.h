#pragma once

#include "Toolkits/MetadataSearch/Pipeline/ConcatenatedData.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <map>
#include <string>

namespace NmToolkit
{
// Joins each tracked object's samples, from the one with the start flag to the one with the stop
// flag, into one CmConcatenatedData. Objects leave in begin-time order: a finished object waits
// while one that began earlier is still open. Samples of an object that is not open are dropped.
class CmDataConcatenator : public ImDataTransformer
{
public:
    DataList Transform(DataList input) override;

private:
    // Hands on the finished objects that began no later than every open one.
    void ReleaseFinished(DataList& output);

    std::map<std::string, std::shared_ptr<CmConcatenatedData>> m_open;
    std::multimap<int64_t, std::shared_ptr<ImData>> m_finished;
};
} // namespace NmToolkit
