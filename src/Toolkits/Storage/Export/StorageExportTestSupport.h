#pragma once

#include "Database/Records/Record.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/Hashing.h"
#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/Signature.h"
#include "TestSupport/FixtureScript.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/Core/ExportData.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"
#include "Toolkits/Storage/Matroska/MKVExportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// "export"/"qvts" as a caller of the library makes it, over a scripted "source"/"probe" track,
// and the exported table read back through "source"/"qvts" with the configuration the export
// hands out.
namespace NmStorageExportTest
{
using NmChainTest::T0;
using NmExportTest::Rfc3339;

// Banks written without a password of their own open with this default master password.
inline constexpr char MasterPasswordSetting[] = "QM_DATABASE_DEFAULT_MASTER_PASSWORD";
inline constexpr char MasterPassword[] = "storage-test-2";

// A folder for one test's bank, with the default master password set while it lives.
class CmBankFolder
{
public:
    CmBankFolder()
        : m_masterPassword(MasterPasswordSetting, MasterPassword)
    {
    }

    // The bank directory, not made yet: the export makes it.
    std::string Bank() const { return m_folder / "bank"; }
    const NmTestSupport::CmTempDirectory& Folder() const { return m_folder; }

private:
    NmTestSupport::CmScopedEnvironmentVariable m_masterPassword;
    NmTestSupport::CmTempDirectory m_folder;
};

// What an export's configuration holds besides the span and the track.
struct SmExportSettings
{
    std::string bank;
    std::string table = "Export";
    // Attributes of the table element (` reexport_enabled="false"`).
    std::string tableAttributes;
    // Further elements of the config (encryption, signing, authorization, table children go in
    // tableChildren).
    std::string tableChildren;
    std::string more;
};

// The configuration of an export of [begin, end] from `track` (a nested toolkit element).
inline std::string ExportConfiguration(const SmExportSettings& settings, int64_t begin, int64_t end,
                                       const std::string& track)
{
    return "<toolkit type=\"export\"><provider>qvts</provider><config><span begin=\"" + Rfc3339(begin) + "\" end=\"" +
           Rfc3339(end) + "\"/><track>" + track + "</track><bank_path>" + settings.bank + "</bank_path><table" +
           settings.tableAttributes + "><name>" + settings.table + "</name>" + settings.tableChildren + "</table>" +
           settings.more + "</config></toolkit>";
}

// A probe track whose recording is `items` (probe item elements).
inline std::string ProbeTrack(const std::string& items, const std::string& name = "track")
{
    return NmChainTest::Probe("<name>" + name + "</name><recording>" + items + "</recording>");
}

// What Export handed out.
struct SmExportOutcome
{
    int status = -1;
    std::unique_ptr<NmToolkit::ImExportData> result;
    std::string readBack;

    bool HasFlag(const char* name) const
    {
        const auto* flag =
            result ? dynamic_cast<const NmToolkit::ImBooleanProperty*>(result->GetProperty(name)) : nullptr;
        return flag != nullptr && flag->GetValue();
    }
};

// An export made by the library's CreateInstance.
class CmStorageExportUnderTest
{
public:
    explicit CmStorageExportUnderTest(const std::string& configuration)
        : m_toolkit(m_factory.CreateToolkit(configuration))
    {
    }
    ~CmStorageExportUnderTest() { m_factory.DeleteToolkit(m_toolkit); }
    CmStorageExportUnderTest(const CmStorageExportUnderTest&) = delete;
    CmStorageExportUnderTest& operator=(const CmStorageExportUnderTest&) = delete;

    NmToolkit::ImExportToolkit& operator*() { return dynamic_cast<NmToolkit::ImExportToolkit&>(*m_toolkit); }
    NmToolkit::ImExportToolkit* operator->() { return &**this; }

    // Errors pass to the caller.
    SmExportOutcome Export()
    {
        SmExportOutcome outcome;
        NmToolkit::ImExportData* result = nullptr;
        outcome.status = (*this)->Export(result, &outcome.readBack);
        outcome.result.reset(result);
        return outcome;
    }

private:
    NmToolkit::CmToolkitFactory m_factory;
    NmToolkit::ImToolkit* m_toolkit;
};

// One piece of an item: the item itself, or an element of a media data vector.
struct SmPiece
{
    int64_t begin = 0;
    int64_t end = 0;
    std::vector<uint8_t> bytes;
    std::optional<int64_t> sequence;
    bool motion = false;

    bool operator==(const SmPiece&) const = default;
};

struct SmReadItem
{
    int64_t begin = 0;
    int64_t end = 0;
    bool group = false;
    std::vector<SmPiece> pieces;
    std::optional<bool> exportDisallowed;
    std::optional<std::vector<uint8_t>> recordedSignatures;
    std::optional<std::vector<uint8_t>> exportedSignatures;
};

// The item reads back with the times of `expected` and its pieces' times and bytes.
inline void ExpectSameItem(const SmReadItem& expected, const SmReadItem& actual)
{
    EXPECT_EQ(expected.begin, actual.begin);
    EXPECT_EQ(expected.end, actual.end);
    ASSERT_EQ(expected.pieces.size(), actual.pieces.size());
    for (size_t p = 0; p < expected.pieces.size(); ++p)
    {
        EXPECT_EQ(expected.pieces[p].begin, actual.pieces[p].begin) << p;
        EXPECT_EQ(expected.pieces[p].end, actual.pieces[p].end) << p;
        EXPECT_TRUE(expected.pieces[p].bytes == actual.pieces[p].bytes) << p;
    }
}

// Every item as ExpectSameItem says. (A single packet reads back as a group of one.)
inline void ExpectSameMedia(const std::vector<SmReadItem>& expected, const std::vector<SmReadItem>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        ExpectSameItem(expected[i], actual[i]);
    }
}

inline SmPiece PieceOf(const NmToolkit::ImData& data)
{
    SmPiece piece;
    piece.begin = data.GetBeginTimeStamp();
    piece.end = data.GetEndTimeStamp();
    if (data.GetDataPointer() != nullptr)
        piece.bytes.assign(data.GetDataPointer(), data.GetDataPointer() + data.GetDataSize());
    if (const auto* number = dynamic_cast<const NmToolkit::ImInt64Property*>(
            data.GetProperty(NmToolkit::NmPropertyName::SequenceNumber)))
        piece.sequence = number->GetValue();
    const auto* motion =
        dynamic_cast<const NmToolkit::ImBooleanProperty*>(data.GetProperty(NmToolkit::NmPropertyName::HasMotion));
    piece.motion = motion != nullptr && motion->GetValue();
    return piece;
}

inline SmReadItem ReadItemOf(const NmToolkit::ImData& data)
{
    SmReadItem item;
    item.begin = data.GetBeginTimeStamp();
    item.end = data.GetEndTimeStamp();
    if (const auto* vector = dynamic_cast<const NmToolkit::ImMediaDataVector*>(&data))
    {
        item.group = true;
        for (const NmToolkit::ImMediaData* element : vector->GetMediaData())
            item.pieces.push_back(PieceOf(*element));
    }
    else
        item.pieces.push_back(PieceOf(data));
    using NmToolkit::ImBooleanProperty;
    using NmToolkit::ImByteArrayProperty;
    namespace Name = NmToolkit::NmPropertyName;
    if (const auto* flag = dynamic_cast<const ImBooleanProperty*>(data.GetProperty(Name::ExportDisallowed)))
        item.exportDisallowed = flag->GetValue();
    if (const auto* bytes = dynamic_cast<const ImByteArrayProperty*>(data.GetProperty(Name::RecordedSignatures)))
        item.recordedSignatures = bytes->GetValue();
    if (const auto* bytes = dynamic_cast<const ImByteArrayProperty*>(data.GetProperty(Name::ExportedSignatures)))
        item.exportedSignatures = bytes->GetValue();
    return item;
}

// What a read-back asks for; the signature columns only exist when the export wrote them.
inline NmToolkit::property_names_t ReadBackProperties(bool recordedSignatures = false, bool exportedSignatures = false)
{
    namespace Name = NmToolkit::NmPropertyName;
    NmToolkit::property_names_t names{Name::SequenceNumber, Name::HasMotion, Name::ExportDisallowed};
    if (recordedSignatures)
        names.insert(Name::RecordedSignatures);
    if (exportedSignatures)
        names.insert(Name::ExportedSignatures);
    return names;
}

// Every item of a playback source made from `configuration`, first to last, with the asked
// properties. Errors pass to the caller.
inline std::vector<SmReadItem> ReadAll(const std::string& configuration,
                                       const NmToolkit::property_names_t& requested = ReadBackProperties())
{
    NmToolkit::CmToolkitFactory factory;
    NmToolkit::ImToolkit* made = factory.CreateToolkit(configuration);
    struct SmRelease
    {
        NmToolkit::CmToolkitFactory& factory;
        NmToolkit::ImToolkit* toolkit;
        ~SmRelease() { factory.DeleteToolkit(toolkit); }
    } release{factory, made};
    auto& source = dynamic_cast<NmToolkit::ImPlaybackSourceToolkit&>(*made);
    NmToolkit::property_names_t delivered;
    source.Connect(requested, delivered, -1);
    std::vector<SmReadItem> items;
    if (source.MoveFirst() == NmToolkit::ImPlaybackSourceToolkit::move_status_ok)
        do
        {
            NmToolkit::ImData* data = nullptr;
            if (source.GetData(data) != NmToolkit::ImPlaybackSourceToolkit::get_data_status_ok)
                break;
            const std::unique_ptr<NmToolkit::ImData> held(data);
            items.push_back(ReadItemOf(*held));
        } while (source.MoveNext() == NmToolkit::ImPlaybackSourceToolkit::move_status_ok);
    source.Disconnect();
    return items;
}

// The record the export makes of a single item.
inline NmDatabase::CmRecord RecordOf(const SmReadItem& item)
{
    const SmPiece& piece = item.pieces.at(0);
    NmDatabase::SmRecordDescription description;
    description.m_begin = NmTimeStamp::CmTimeStamp(piece.begin);
    description.m_end = NmTimeStamp::CmTimeStamp(piece.end);
    description.m_dataSize = piece.bytes.size();
    description.m_data = piece.bytes.data();
    return NmDatabase::CmRecord(description);
}

// The certificate of the recorder whose signatures the sources carry.
inline const NmDatabase::Signatures::CmCertificate& RecorderCertificate()
{
    static const NmDatabase::Signatures::CmCertificate certificate = []
    {
        NmDatabase::Signatures::CmCertificate made;
        made.Generate("Recorder", NmDatabase::Signatures::CertificateAlgorithm::ECDSA);
        return made;
    }();
    return certificate;
}

// A recorder's signature over `records`, linked to `previous`, which becomes its hash.
inline std::vector<uint8_t> RecordedSignature(const std::vector<NmDatabase::CmRecord>& records, std::string& previous,
                                              bool isFinal)
{
    namespace Signatures = NmDatabase::Signatures;
    Signatures::CmSignature signature;
    signature.SetSigningAlgorithm(Signatures::SigningAlgorithm::SHA2);
    signature.SetInitialHash(previous);
    for (const NmDatabase::CmRecord& record : records)
        signature.AddHashes({Signatures::CalculateRecordHashes(record, Signatures::SigningAlgorithm::SHA2)});
    signature.SetFinal(isFinal);
    signature.Sign(previous, RecorderCertificate());
    std::vector<uint8_t> bytes;
    signature.SerializeToBuffer(bytes);
    return bytes;
}

// ffmpeg-made H.264 pictures, 40 ms apart from T0, as recorded groups of pictures (a key picture
// every `groupLength`), each group a media data vector over a recorded block; `extra(g)` adds
// attributes to group g.
template <class Extra> std::string H264Groups(const NmChainTest::SmCodedItems& coded, Extra extra)
{
    std::string items;
    for (size_t g = 0; g < coded.GroupStarts().size(); ++g)
        items += coded.Group(g, 10, "frame_properties=\"true\" " + extra(g));
    return items;
}

// The first picture is shown `offset` ms after T0.
inline NmChainTest::SmCodedItems EncodeH264(int pictures, int groupLength, int64_t offset = 0)
{
    return NmChainTest::EncodeItems("160x120", pictures, "-c:v libx264 -bf 0 -g " + std::to_string(groupLength), "h264",
                                    10, offset);
}

// G.711 packets of testdata/Audio, as single audio items 20 ms apart from T0, each beginning and
// ending at the time its header holds, as the storage hands such packets out; `extra(i)` adds
// attributes to packet i.
template <class Extra> std::string G711Packets(const NmTestSupport::CmTempDirectory& folder, int count, Extra extra)
{
    if (!std::filesystem::exists(folder / "mulaw_000.bin"))
    {
        EXPECT_TRUE(NmTestSupport::FillFromFixtureScript(folder, "testdata/Audio/make_decoder_packets.py",
                                                         {"testdata/GenericByteData/make_packets.py"}));
    }
    std::string items;
    for (int i = 0; i < count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "mulaw_%03d.bin", i);
        const int64_t begin = T0 + 20 * i;
        items += "<item kind=\"audio\" begin=\"" + std::to_string(begin) + "\" payload=\"" + (folder / name) + "\" " +
                 extra(i) + "/>";
    }
    return items;
}
} // namespace NmStorageExportTest
