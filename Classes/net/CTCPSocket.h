// One connection to a server (the login server or a game server). Its transport (TCP, or a browser's
// WebSocket: net/ChannelTransport.h) connects and reads; what arrives is cut into packets, unmapped,
// checked and queued as it comes; once per frame, on the main thread, RecvDataUpdate hands the queued
// packets to the target in arrival order, sends the requests queued before the connection was up, sends
// a keep-alive after 10 s of silence and ends the connection after 30 s of connecting or 60 s without a
// packet.
//
// Ownership: what the transport reports into (receive buffer, queue, state words) lives in a link
// object that the transport and the channel share. Closing closes the transport and lets go of the
// link, which lives on while the transport may still report. So the channel object itself is only ever
// touched on the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "net/ChannelTransport.h"

enum ConnectType {
    Connect_None = 0,
    Connect_Connecting = 1,
    Connect_Connected = 2,
    Connect_Failed = 3,
    Connect_Broken = 4,
};

class CTCPSocket;

// Record and replay of a run (app/RunRecording.h). A tap sees every packet a channel sends and every
// received packet it hands to its target, and it fixes the connection state each frame works with: the
// state is read once, at the start of the per-frame update, so that what a frame does never depends on
// the moment the receive thread got somewhere. A tap may also carry a connection itself: then no socket
// and no thread exist, and the tap queues the received packets (CTCPSocket::tapQueue).
class ChannelTap {
public:
    virtual ~ChannelTap() = default;
    // A connection starts; true when the tap carries it.
    virtual bool opened(CTCPSocket* channel, int kind, const std::string& host, unsigned short port) = 0;
    // The state for this frame's update, given the state the receive thread reached (Connect_None for
    // a carried connection).
    virtual int frameState(CTCPSocket* channel, int reached) = 0;
    // A packet goes to the server: plain bytes, the header filled in as it travels.
    virtual void sent(CTCPSocket* channel, const uint8_t* packet, uint16_t size) = 0;
    // A received packet (plain) goes to the target.
    virtual void delivered(CTCPSocket* channel, const uint8_t* packet, uint16_t size, bool inBackground) = 0;
};

class CTCPSocket : public eng::Ref {
public:
    // The tap of every channel (null: none); set before any channel connects.
    static void setTap(ChannelTap* tap);
    // What carries the connections made from now on (null: the platform's, makePlatformTransport).
    static void setTransportMaker(ChannelTransportMaker maker);
    // A received packet for a carried connection, queued as the receive thread would queue it.
    void tapQueue(const uint8_t* packet, uint16_t size, bool inBackground);

    // (channel, packet bytes, packet size, in-background mark); the bytes are valid during the call.
    using SocketTarget = std::function<void(CTCPSocket*, const uint8_t*, uint16_t, bool)>;

    static CTCPSocket* create();
    ~CTCPSocket() override;

    virtual float getHeartTime() const { return m_fHeartTime; }
    virtual void setHeartTime(float t) { m_fHeartTime = t; }
    virtual float getNoMessageTime() const { return m_fNoMessageTime; }
    virtual void setNoMessageTime(float t) { m_fNoMessageTime = t; }
    virtual int getConnectType() const;
    virtual void setConnectType(int type);
    virtual const std::string& getDomain() const { return m_domain; }
    virtual void setDomain(const std::string& host) { m_domain = host; }
    virtual unsigned short getwPort() const { return m_wPort; }
    virtual void setwPort(unsigned short port) { m_wPort = port; }

    // What the channel's owner does when the channel ends the session (Disconnettologin: `lost` with the
    // player's message) or gives up on an unanswered request (`drop`); without one the channel only
    // closes itself. The owner, which knows the popups and the other connection, acts; the transport
    // only tells it. `inBackground` is the flag each received packet is marked with (null: never).
    struct Owner {
        std::function<void(CTCPSocket*, const std::string& text)> lost;
        std::function<void(CTCPSocket*)> drop;
        const std::atomic<bool>* inBackground = nullptr;
    };
    void setOwner(Owner owner) { m_owner = std::move(owner); }

    // Starts a connection attempt on a new receive thread. `kind` is the connection kind (_DataType).
    bool socketConnect(const char* host, unsigned short port, int kind, bool run);
    void setSocketTarget(SocketTarget target) { m_target = std::move(target); }
    // Sends one packet (mapped in place) or, before the connection is up, queues a copy of it. True
    // when it went to the socket.
    bool socketSend(void* bytes, uint16_t size);
    // Ends the connection; the channel is never connected again.
    void socketClose();
    // Tells the player `text` and drops both server connections (through the owner).
    void Disconnettologin(const std::string& text);
    void connetfaildDeal();
    void RecvDataUpdate(float dt);

    // The connection kind given to socketConnect (_DataType; 1 before).
    int getDataType() const { return m_dataType; }
    // Packets waiting in the queue for the next frame (received or waiting to be sent).
    size_t pendingCount() const;
    // Whether the per-frame update is scheduled.
    bool isUpdating() const { return m_bUpdating; }

    // What one connection of this process has moved so far, for harnesses that step the client and
    // the services in one process and wait until both sides have heard everything (the latest
    // connection per local port, closed ones included while the registry keeps them).
    struct Traffic {
        uint16_t localPort = 0; // 0 until connected
        uint16_t remotePort = 0;
        bool connecting = false; // the attempt has not ended yet
        bool reading = false;    // connected, and the receive thread still reads
        uint64_t sent = 0;       // bytes written to the socket
        uint64_t received = 0;   // bytes read and cut into queued packets
    };
    static std::vector<Traffic> traffic();

    // Requests sent here that wait for their final reply (the manager counts them on the login-server
    // connection). A connected channel on which one waits kReplyLimit seconds with no final reply and
    // no new request is closed, so that a server that answers keep-alives but not the request cannot
    // keep it open for good.
    static constexpr float kReplyLimit = 30.0f;
    void awaitReply();
    // One final reply has been handled; how many requests still wait.
    int replyArrived();
    int awaitingReplies() const { return m_nAwaiting; }

    struct Link;

protected:
    CTCPSocket();
    bool init();

private:
    void stopUpdate();
    void sendKeepAlive();

    std::shared_ptr<Link> m_link; // null when closed
    std::unique_ptr<ChannelTransport> m_transport;
    int m_dataType = 1;
    float m_fHeartTime = 0;
    float m_fNoMessageTime = 0;
    bool m_bSawConnected = false;
    int m_nAwaiting = 0;
    float m_fAwaitTime = 0;
    bool m_bUpdating = false;
    SocketTarget m_target;
    Owner m_owner;
    std::string m_domain;
    unsigned short m_wPort = 0;
    int m_tapState = 0; // with a tap: the state of this frame
};
