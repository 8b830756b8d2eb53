/*
 * Turns requests to a source renderer into objects that carry their own arguments, so that they
 * can be queued and run later. The queue's side reads GetType and GetSupersededTypes to drop
 * outdated requests, then calls Execute. That calls a Handle method of the client or, for the mode
 * commands, fetches a mode and works on it. The arguments are stored at construction, so a held
 * command can run again without its caller.
 */
#pragma once

#include "Toolkits/Renderer/CommandBufferClient.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmToolkit
{
// One request to a source renderer, made on any thread and executed on the source renderer's.
// Each command has one type bit; queuing it removes the queued commands whose bits are in its
// superseded mask, so a burst of requests collapses to the ones still meaningful. A held
// command is kept after it ran, to be run again once the source connects.
class CmCmdBase
{
public:
    explicit CmCmdBase(ImCommandBufferClient* client)
        : m_client(client)
    {
    }
    CmCmdBase(const CmCmdBase&) = delete;
    CmCmdBase& operator=(const CmCmdBase&) = delete;
    virtual ~CmCmdBase() = default;

    // Whether it ends a wait for connection commands.
    virtual bool InterruptsWait() const { return false; }
    // Held by default, because a mode command run before the source connects finds no mode and
    // does nothing. The configuration, rendering parameter, connect and disconnect commands
    // override this with false.
    virtual bool IsHeld() const { return true; }
    virtual void Execute() = 0;
    virtual uint32_t GetType() const = 0;
    virtual uint32_t GetSupersededTypes() const = 0;

protected:
    // Not owned: the destructor leaves it alone, so the client has to outlive its commands.
    ImCommandBufferClient* m_client;
};

// Single types are distinct powers of two, so a set of them fits one mask. The mask 0x3FE0 covers
// the bits from 32 to 8192; a new type needs an unused bit, and a new positioning type also has to
// be added to that mask by hand.
enum EmCommandType : uint32_t
{
    UpdateSourceConfigurationType = 1,
    UpdateSourceConfigurationListType = 2,
    UpdateSourceRenderingParametersType = 4,
    ConnectSourceType = 8,
    DisconnectSourceType = 16,
    MoveFirstType = 32,
    MoveLastType = 64,
    MoveNextType = 128,
    MovePreviousType = 256,
    MoveNextSequenceType = 512,
    MovePreviousSequenceType = 1024,
    MoveToType = 2048,
    DoPlaybackType = 4096,
    DoLiveType = 8192,
    ClearCacheType = 16384,
    SetImageSynchronizationTagType = 32768,
    ResetDecoderType = 65536,
    // Every move, DoPlayback and DoLive; a step move cancels only the last two.
    PositioningTypes = 0x3FE0,
    // 4096 + 8192 = 0x3000, the two requests that work on the playback and live modes rather than
    // on the pause mode's queue.
    ModeTypes = DoPlaybackType | DoLiveType,
};

// A command that does its work on one mode; nothing happens while the source is not connected.
template <class Mode> class CmModeCommand : public CmCmdBase
{
public:
    using CmCmdBase::CmCmdBase;
    void Execute() override
    {
        // The local shared pointer keeps the mode alive until ExecuteOnMode returns, even if the
        // client lets go of it meanwhile.
        if (auto mode = Get())
            ExecuteOnMode(mode);
    }
    virtual void ExecuteOnMode(const std::shared_ptr<Mode>& mode) = 0;

private:
    // Specialized for each mode in the source file, since every mode has its own getter on the
    // client.
    std::shared_ptr<Mode> Get();
};
using CmLiveModeCommand = CmModeCommand<CmSourceRendererLiveMode>;
using CmPauseModeCommand = CmModeCommand<CmSourceRendererPauseMode>;
using CmPlaybackModeCommand = CmModeCommand<CmSourceRendererPlaybackMode>;

class CmCmdUpdateSourceConfiguration final : public CmCmdBase
{
public:
    CmCmdUpdateSourceConfiguration(ImCommandBufferClient* client, std::string name, std::string value)
        : CmCmdBase(client)
        , m_name(std::move(name))
        , m_value(std::move(value))
    {
    }
    bool IsHeld() const override { return false; }
    void Execute() override { m_client->HandleUpdateSourceConfiguration(m_name, m_value); }
    uint32_t GetType() const override { return UpdateSourceConfigurationType; }
    // Two updates may set different names, so a later one leaves the earlier ones queued.
    uint32_t GetSupersededTypes() const override { return 0; }

private:
    std::string m_name;
    std::string m_value;
};

class CmCmdUpdateSourceConfigurationList final : public CmCmdBase
{
public:
    CmCmdUpdateSourceConfigurationList(ImCommandBufferClient* client, configuration_list_t settings)
        : CmCmdBase(client)
        , m_settings(std::move(settings))
    {
    }
    bool IsHeld() const override { return false; }
    void Execute() override { m_client->HandleUpdateSourceConfigurationList(m_settings); }
    uint32_t GetType() const override { return UpdateSourceConfigurationListType; }
    // Lists may hold different settings, so none replaces another.
    uint32_t GetSupersededTypes() const override { return 0; }

private:
    configuration_list_t m_settings;
};

class CmCmdUpdateSourceRenderingParameters final : public CmCmdBase
{
public:
    CmCmdUpdateSourceRenderingParameters(ImCommandBufferClient* client,
                                         const ImRendererToolkit::SmImageRenderingParameters& parameters)
        : CmCmdBase(client)
        , m_parameters(parameters)
    {
    }
    bool IsHeld() const override { return false; }
    void Execute() override { m_client->HandleUpdateSourceRenderingParameters(m_parameters); }
    uint32_t GetType() const override { return UpdateSourceRenderingParametersType; }
    // The parameters travel as one complete set, so only the newest queued set needs to run.
    uint32_t GetSupersededTypes() const override { return UpdateSourceRenderingParametersType; }

private:
    ImRendererToolkit::SmImageRenderingParameters m_parameters;
};

class CmCmdConnectSource final : public CmCmdBase
{
public:
    using CmCmdBase::CmCmdBase;
    bool InterruptsWait() const override { return true; }
    bool IsHeld() const override { return false; }
    void Execute() override { m_client->HandleConnectSource(); }
    uint32_t GetType() const override { return ConnectSourceType; }
    // The last request wins: a connect removes a disconnect that is still queued, and only the
    // connect is left to run.
    uint32_t GetSupersededTypes() const override { return ConnectSourceType | DisconnectSourceType; }
};

class CmCmdDisconnectSource final : public CmCmdBase
{
public:
    using CmCmdBase::CmCmdBase;
    bool InterruptsWait() const override { return true; }
    bool IsHeld() const override { return false; }
    void Execute() override { m_client->HandleDisconnectSource(); }
    uint32_t GetType() const override { return DisconnectSourceType; }
    // All bits are set, its own included, so configuration updates, moves and whatever else is
    // still queued are dropped.
    uint32_t GetSupersededTypes() const override { return 0xFFFFFFFF; }
};

// The moves of the pause mode's queue, told apart by their type bit.
template <EmCommandType Type> class CmCmdMove final : public CmPauseModeCommand
{
public:
    using CmPauseModeCommand::CmPauseModeCommand;
    void ExecuteOnMode(const std::shared_ptr<CmSourceRendererPauseMode>& mode) override;
    uint32_t GetType() const override { return Type; }
    // The step moves all run; the jumps cancel every queued move.
    uint32_t GetSupersededTypes() const override
    {
        // Two queued MoveNext commands both run, as 0x3000 lacks their bit 128. A MoveFirst queued
        // after them removes both, as 0x3FE0 has it. A MoveNext queued after a MoveFirst leaves it
        // in place, and the step starts from there.
        return Type == MoveFirstType || Type == MoveLastType ? PositioningTypes : ModeTypes;
    }
};
using CmCmdMoveFirst = CmCmdMove<MoveFirstType>;
using CmCmdMoveLast = CmCmdMove<MoveLastType>;
using CmCmdMoveNext = CmCmdMove<MoveNextType>;
using CmCmdMovePrevious = CmCmdMove<MovePreviousType>;
using CmCmdMoveNextSequence = CmCmdMove<MoveNextSequenceType>;
using CmCmdMovePreviousSequence = CmCmdMove<MovePreviousSequenceType>;

class CmCmdMoveTo final : public CmPauseModeCommand
{
public:
    CmCmdMoveTo(ImCommandBufferClient* client, int64_t time)
        : CmPauseModeCommand(client)
        , m_time(time)
    {
    }
    void ExecuteOnMode(const std::shared_ptr<CmSourceRendererPauseMode>& mode) override;
    uint32_t GetType() const override { return MoveToType; }
    // The mask holds 2048, its own bit, so of three queued requests with the times 100, 200 and
    // 300 only the last is left.
    uint32_t GetSupersededTypes() const override { return PositioningTypes; }

private:
    int64_t m_time;
};

class CmCmdDoPlayback final : public CmPlaybackModeCommand
{
public:
    // The creation time is taken here, so that the playback starts where the caller meant it to
    // however long the command was queued.
    CmCmdDoPlayback(ImCommandBufferClient* client, int64_t start, double speed);
    void ExecuteOnMode(const std::shared_ptr<CmSourceRendererPlaybackMode>& mode) override;
    uint32_t GetType() const override { return DoPlaybackType; }
    // A new start makes queued moves and mode requests pointless, an earlier playback among them.
    uint32_t GetSupersededTypes() const override { return PositioningTypes; }

private:
    int64_t m_start;
    // In milliseconds, from the same clock that ExecuteOnMode reads; the difference of the two is
    // the time spent queued.
    int64_t m_created;
    double m_speed;
};

class CmCmdDoLive final : public CmLiveModeCommand
{
public:
    CmCmdDoLive(ImCommandBufferClient* client, uint32_t rate)
        : CmLiveModeCommand(client)
        , m_rate(rate)
    {
    }
    void ExecuteOnMode(const std::shared_ptr<CmSourceRendererLiveMode>& mode) override;
    uint32_t GetType() const override { return DoLiveType; }
    uint32_t GetSupersededTypes() const override { return PositioningTypes; }

private:
    uint32_t m_rate;
};

class CmCmdClearCache final : public CmCmdBase
{
public:
    CmCmdClearCache(ImCommandBufferClient* client, int64_t begin, int64_t end)
        : CmCmdBase(client)
        , m_begin(begin)
        , m_end(end)
    {
    }
    void Execute() override { m_client->HandleClearCache(m_begin, m_end); }
    uint32_t GetType() const override { return ClearCacheType; }
    // The mask lacks 16384, its own bit, so queued clears of different ranges do not remove one
    // another.
    uint32_t GetSupersededTypes() const override { return PositioningTypes; }

private:
    int64_t m_begin;
    int64_t m_end;
};

class CmCmdSetImageSynchronizationTag final : public CmCmdBase
{
public:
    CmCmdSetImageSynchronizationTag(ImCommandBufferClient* client, uint32_t tag)
        : CmCmdBase(client)
        , m_tag(tag)
    {
    }
    void Execute() override { m_client->HandleSetImageSynchronizationTag(m_tag); }
    uint32_t GetType() const override { return SetImageSynchronizationTagType; }
    // Only the latest tag counts, so a new one removes a tag still queued.
    uint32_t GetSupersededTypes() const override { return SetImageSynchronizationTagType; }

private:
    uint32_t m_tag;
};

class CmCmdResetDecoder final : public CmCmdBase
{
public:
    using CmCmdBase::CmCmdBase;
    void Execute() override { m_client->HandleResetDecoder(); }
    uint32_t GetType() const override { return ResetDecoderType; }
    // Removes nothing, not even an earlier reset.
    uint32_t GetSupersededTypes() const override { return 0; }
};
} // namespace NmToolkit
