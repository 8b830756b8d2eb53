#include "Toolkits/Storage/Export/StorageExportTestSupport.h"

#include "Database/ExportDatabase/ExportEstimationHelper.h"
#include "Database/Security/Signature.h"
#include "Toolkits/Storage/Export/QVTStorageExportToolkit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace NmStorageExportTest;
using NmToolkit::ImExportToolkit;

// Sizes as fixed answers, so that the estimate shows how the toolkit adds and scales them: a
// signature 1000 bytes, an encrypted record 100,000 (0 without data). `onSignature` is called
// with the number of each signature sized.
class CmFixedSizes final : public NmDatabase::ExportDatabase::IExportEstimationHelper
{
public:
    uint64_t EstimateSignatureSize(const NmDatabase::CmRecord&) override
    {
        if (onSignature)
            onSignature(++signatures);
        return 1000;
    }
    uint64_t EstimateEncryptedSize(const NmDatabase::CmRecord& record, const std::string& password,
                                   uint32_t algorithm) override
    {
        keys.push_back(password);
        algorithms.push_back(algorithm);
        return record.GetSize() == 0 ? 0 : 100'000;
    }

    std::function<void(size_t)> onSignature;
    size_t signatures = 0;
    std::vector<std::string> keys;
    std::vector<uint32_t> algorithms;
};

// A frame every second from T0, the last at T0 + 40 s.
std::string FramesEverySecond(const std::string& extra = "")
{
    std::string items;
    for (int64_t s = 0; s <= 40; ++s)
        items += "<item kind=\"video\" begin=\"" + std::to_string(T0 + 1000 * s) + "\" " + extra + "/>";
    return items;
}

uint64_t FrameSize()
{
    return ReadAll(ProbeTrack(FramesEverySecond())).at(0).pieces.at(0).bytes.size();
}

// The estimate samples the first 10 s (both ends in) of every 30 s of the span and scales the
// sum by the span over the sampled time.
TEST(StorageExportEstimate, SamplesAreScaledToTheSpan)
{
    const uint64_t frame = FrameSize();
    struct SmCase
    {
        const char* name;
        int64_t span;
        double sampledFrames; // times the frame size
        double scale;
    };
    const SmCase cases[] = {
        {"25 s: one interval", 25'000, 11, 2.5},
        {"30 s: one interval", 30'000, 11, 3.0},
        // The second interval's cursor is still before the end when the frame after it is taken.
        {"30.001 s: two intervals", 30'001, 13, 30'001 / 20'000.0},
        {"an empty span", 0, 0, 0},
        {"an end before the begin", -1000, 0, 0},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const CmBankFolder bank;
        CmStorageExportUnderTest exporter(
            ExportConfiguration({.bank = bank.Bank()}, T0, T0 + entry.span, ProbeTrack(FramesEverySecond())));
        uint64_t estimate = 1;
        EXPECT_EQ(ImExportToolkit::export_status_done, exporter->Estimate(&estimate));
        EXPECT_EQ(static_cast<uint64_t>(entry.sampledFrames * static_cast<double>(frame) * entry.scale), estimate);
        EXPECT_EQ(100, exporter->GetProgress(nullptr));
        EXPECT_FALSE(std::filesystem::exists(bank.Bank()));
    }
}

// What each sampled record adds: its signature when the export would sign, its encrypted size in
// place of its own when it would encrypt; a recorded signature once while it repeats within an
// interval. StopEstimation ends with 2 and what was sampled, scaled as if all were.
TEST(StorageExportEstimate, EachRecordAddsWhatTheExportWouldStore)
{
    const uint64_t frame = FrameSize();
    const CmBankFolder bank;
    std::string previous;
    const std::vector<uint8_t> blob =
        RecordedSignature({RecordOf(ReadAll(ProbeTrack(FramesEverySecond())).at(0))}, previous, true);
    const std::string blobFile = bank.Folder() / "signature.bin";
    std::ofstream(blobFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    const uint64_t signature = NmDatabase::Signatures::CmSignature::CreateFromBuffer(blob)->GetResult().GetSize();

    struct SmCase
    {
        const char* name;
        std::string itemExtra;
        std::string more;
        size_t cancelAt; // the signature after which StopEstimation comes; 0: none
        int status;
        uint64_t expected; // before scaling by 60 s / 20 s
        size_t keyLength;
    };
    const SmCase cases[] = {
        {"plain", "", "", 0, ImExportToolkit::export_status_done, 22 * frame, 0},
        {"signed", "", "<signing exported_signatures=\"generate\"/>", 0, ImExportToolkit::export_status_done,
         22 * (frame + 1000), 0},
        {"encrypted", "", "<encryption><password>p</password></encryption>", 0, ImExportToolkit::export_status_done,
         22 * 100'000, 32},
        {"a recorded signature, once an interval", "bytes=\"Recorded_Signatures=" + blobFile + "\"",
         "<signing recorded_signatures=\"include\"/>", 0, ImExportToolkit::export_status_done,
         22 * frame + 2 * signature, 0},
        {"stopped after the third record", "", "<signing exported_signatures=\"include\"/>", 3,
         ImExportToolkit::export_status_stopped, 3 * (frame + 1000), 0},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        NmToolkit::CmQVTStorageExportToolkit toolkit(
            ExportConfiguration({.bank = bank.Bank(), .more = entry.more}, T0, T0 + 60'000,
                                ProbeTrack(FramesEverySecond(entry.itemExtra))));
        auto sizes = std::make_shared<CmFixedSizes>();
        sizes->onSignature = [&](size_t number)
        {
            if (number == entry.cancelAt)
                toolkit.StopEstimation();
        };
        uint64_t estimate = 0;
        EXPECT_EQ(entry.status, toolkit.EstimateSize(estimate, sizes));
        EXPECT_EQ(entry.expected * 3, estimate);
        for (const std::string& key : sizes->keys)
            EXPECT_EQ(entry.keyLength, key.size());
        for (const uint32_t algorithm : sizes->algorithms)
            EXPECT_EQ(2u, algorithm);
    }
}
} // namespace
