/*
 * Checks that the decoder count stays exact when eight threads report creations and destructions
 * through one shared object.
 */
#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace NmMediaProcessing;

TEST(VideoAdapterDecoderReporting, CountsDecodersOfAllThreadsExactly)
{
    const auto reporting = std::make_shared<CmVideoAdapterDecoderReporting>();
    std::shared_ptr<ImVideoAdapterDecoderReportingInterface> shared = reporting;
    EXPECT_EQ(0u, shared->GetNumberOfDecoders());
    {
        // A jthread joins in its destructor, so leaving this block waits for every thread before
        // the final count is read.
        std::vector<std::jthread> decoders;
        for (int t = 0; t < 8; ++t)
            decoders.emplace_back(
                [shared]
                {
                    for (int i = 0; i < 1000; ++i)
                    {
                        shared->DecoderCreated();
                        // Even passes undo their own creation, so 1000 passes leave 500 decoders
                        // per thread.
                        if (i % 2 == 0)
                            shared->DecoderDestroyed();
                    }
                });
    }
    EXPECT_EQ(8u * 500u, reporting->GetNumberOfDecoders());
}
