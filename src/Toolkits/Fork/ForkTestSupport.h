#pragma once

#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Framework/DataItems/EventData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// What the fork tests build their inputs and branches from: items of each kind, a factory that
// makes toolkits in this process, and a composite that lends an input it does not own.
namespace NmForkTest
{
// A video stream packet (H.264) over `payload`, the key-frame bit as given.
inline std::shared_ptr<NmToolkit::ImData> VideoItem(int64_t time, bool key, const std::vector<uint8_t>& payload = {0})
{
    auto* packet = new NmGenericByteData::CmGenericVideoStreamDataPacket(true);
    const NmToolkit::CmMediaData_NEW::byte_data_ptr_t bytes(packet);
    packet->Allocate(payload.size());
    packet->SetCodec(10);
    packet->SetKeyFrame(key);
    packet->SetFrameTime(NmTimeStamp::CmTimeStamp(time));
    packet->SetPayload(payload.data(), payload.size());
    return std::make_shared<NmToolkit::CmMediaData_NEW>(bytes, packet->GetPayload(), packet->GetPayloadSize(),
                                                        NmToolkit::CmMediaData_NEW::property_set_ptr_t(),
                                                        NmTimeStamp::CmTimeStamp(time), NmTimeStamp::CmTimeStamp(time));
}

struct SmCodedFrame
{
    std::vector<uint8_t> bytes;
    bool key = false;
};

// 70 frames of H.264 from ffmpeg with a key frame every 30, each packet's key flag as ffprobe
// reads it; empty when ffmpeg failed (the test then fails on the size).
inline const std::vector<SmCodedFrame>& H264Frames()
{
    static const std::vector<SmCodedFrame> frames = []
    {
        std::vector<SmCodedFrame> result;
        const NmTestSupport::CmTempDirectory folder;
        const std::string path = folder / "gop.h264";
        if (!NmTestSupport::EncodeTestVideo(path, "64x48", 70,
                                            "-c:v libx264 -g 30 -bf 0 -threads 1 -x264-params scenecut=0", "h264")
                 .empty())
            return result;
        const std::vector<uint8_t> stream = NmTestSupport::ReadFileBytes(path);
        for (const NmTestSupport::SmProbedPacket& packet : NmTestSupport::ProbePackets(path))
            if (packet.pos + packet.size <= stream.size())
                result.push_back(
                    {std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(packet.pos),
                                          stream.begin() + static_cast<std::ptrdiff_t>(packet.pos + packet.size)),
                     packet.key});
        return result;
    }();
    return frames;
}

inline std::shared_ptr<NmToolkit::ImData> EventItem(int64_t time, const std::string& text = "<event/>",
                                                    NmToolkit::ImPropertySet* properties = nullptr)
{
    return std::make_shared<NmToolkit::CmEventData>(text, NmTimeStamp::CmTimeStamp(time), properties);
}

// Makes each toolkit with `make`, deletes only those it made.
class CmTestFactory : public NmToolkit::ImToolkitFactory
{
public:
    using maker_t = std::function<NmToolkit::ImToolkit*(const std::string&)>;

    explicit CmTestFactory(maker_t make)
        : m_make(std::move(make))
    {
    }

    NmToolkit::ImToolkit* CreateToolkit(const std::string& configuration) override
    {
        NmToolkit::ImToolkit* toolkit = m_make(configuration);
        if (toolkit == nullptr)
            throw NmToolkit::CmFileError<6>("test");
        const std::lock_guard<std::mutex> guard(m_lock);
        m_made.insert(toolkit);
        return toolkit;
    }
    bool DeleteToolkit(NmToolkit::ImToolkit* toolkit) override
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            if (m_made.erase(toolkit) == 0)
                return false;
        }
        delete toolkit;
        ++*m_deleted;
        return true;
    }
    // Counts the toolkits it gave back, beyond its own life.
    std::shared_ptr<int> Deleted() const { return m_deleted; }

private:
    maker_t m_make;
    std::mutex m_lock;
    std::set<NmToolkit::ImToolkit*> m_made;
    std::shared_ptr<int> m_deleted = std::make_shared<int>(0);
};

// A composite whose contained toolkit lives elsewhere: several branches over one input.
class CmLentToolkit : public NmToolkit::ImCompositeToolkit
{
public:
    explicit CmLentToolkit(NmToolkit::ImToolkit* toolkit)
        : m_toolkit(toolkit)
    {
    }
    void Break() override {}
    NmToolkit::ImToolkit* GetToolkit() override { return m_toolkit; }

private:
    NmToolkit::ImToolkit* m_toolkit;
};

inline std::string Fork(const std::string& config)
{
    return "<toolkit type=\"source\"><provider>quorl</provider><config>" + config + "</config></toolkit>";
}

// The branch configuration over some nested toolkit.
inline std::string Branch(const std::string& options = "")
{
    return Fork("<get_branch><toolkit type=\"source\"><provider>lent</provider></toolkit>" + options + "</get_branch>");
}
} // namespace NmForkTest
