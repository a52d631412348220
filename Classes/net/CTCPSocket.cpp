/*
 * Runs one connection per channel: the transport reports into a shared Link from its own thread or
 * event loop, and a per-frame update takes the packets out and hands them to the target. Once
 * connected, outgoing packets go straight to the transport; earlier ones wait in the same queue as
 * received ones. The update also applies the time limits on connecting, silence and awaited
 * replies. Closing lets go of the link, so late reports reach an object from which nothing is
 * delivered. An optional tap watches the traffic or takes the transport's place.
 */
#include "net/CTCPSocket.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "net/RecvData.h"
#include "protocol/PacketCodec.h"

namespace {
// Seconds, compared with sums of frame times. With an empty queue a keep-alive goes out about
// every 10 s, and since sending one does not reset the silence clock, a mute server is given up
// after 60 s.
constexpr float kKeepAliveAfter = 10.0f;
constexpr float kConnectTimeout = 30.0f;
constexpr float kSilenceLimit = 60.0f;
constexpr uint16_t kKeepAliveMain = 0;
constexpr uint16_t kKeepAliveSub = 1;
// One tap serves all channels of the process; it is not owned, so it must stay alive until setTap
// replaces it.
ChannelTap* s_tap = nullptr;
} // namespace

namespace {
// The counters of one connection; the registry keeps them after the link has gone.
struct TrafficCounters {
    // Atomic because the transport writes it while traffic() reads; remotePort can be plain since
    // it is set before the counters are shared.
    std::atomic<uint16_t> localPort{0};
    uint16_t remotePort = 0;
    std::atomic<bool> connecting{true};
    std::atomic<bool> reading{false};
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> received{0};
};

constexpr size_t kTrafficKept = 64;
std::mutex g_trafficMutex;
std::vector<std::shared_ptr<TrafficCounters>> g_traffic; // oldest first

// The list holds at most 64 entries: the 65th connection pushes out the oldest. A link whose entry
// was dropped still counts safely into its own shared pointer, but traffic() no longer shows it.
std::shared_ptr<TrafficCounters> registerTraffic(uint16_t remotePort) {
    auto t = std::make_shared<TrafficCounters>();
    t->remotePort = remotePort;
    std::lock_guard<std::mutex> lock(g_trafficMutex);
    if (g_traffic.size() >= kTrafficKept) g_traffic.erase(g_traffic.begin());
    g_traffic.push_back(t);
    return t;
}
} // namespace

// What the transport reports into, from its receive thread or event loop: the cutter is the transport's
// side alone; the state words are atomics; the queue is guarded by its mutex.
struct CTCPSocket::Link : ChannelTransport::Sink {
    // Cleared by socketClose; a connect that fails after that is no longer logged.
    std::atomic<bool> running{false};
    std::atomic<int> state{Connect_None};
    std::atomic<int> connectError{0}; // the connect's system error, for connetfaildDeal
    bool carried = false;             // by the tap: no transport
    // Points at the owner's flag, not a copy, so the flag must live as long as the transport may
    // report.
    const std::atomic<bool>* inBackground = nullptr;
    packet::PacketCutter cutter;
    std::shared_ptr<TrafficCounters> traffic;
    mutable std::mutex queueMutex;
    std::vector<RecvData*> queue;

    // Releases whatever was not delivered; the queue owns one reference to each entry.
    ~Link() override {
        for (RecvData* d : queue)
            d->release();
    }

    void push(RecvData* d) {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(d);
    }

    void endOfReading() {
        traffic->reading.store(false, std::memory_order_release);
        traffic->connecting.store(false, std::memory_order_release);
    }

    // The order matters: reading is set before connecting is cleared, and traffic() loads
    // connecting first, so a snapshot cannot show a fresh connection as neither. The state comes
    // last because it lets the update start using the connection.
    void opened(uint16_t localPort) override {
        traffic->localPort.store(localPort, std::memory_order_relaxed);
        traffic->reading.store(true, std::memory_order_release);
        traffic->connecting.store(false, std::memory_order_release);
        state.store(Connect_Connected, std::memory_order_release);
    }

    void failed(int error) override {
        // Stored before the state's release store, so an update that sees Connect_Failed also sees
        // this error.
        connectError.store(error, std::memory_order_relaxed);
        if (running.load(std::memory_order_acquire)) eng::log(eng::Warn, "CTCPSocket", "连接服务器失败");
        state.store(Connect_Failed, std::memory_order_release);
        endOfReading();
    }

    void ended(bool broken) override {
        // After an orderly end by the server the state stays connected: the silence rule ends it.
        int expected = Connect_Connected;
        // Only a connected state turns into broken; a failure already recorded is kept.
        if (broken) state.compare_exchange_strong(expected, Connect_Broken);
        endOfReading();
    }

    bool received(const uint8_t* bytes, size_t size) override {
        eng::log(eng::Debug, "CTCPSocket", "接收长度%zu", size);
        bool more = true;
        // One read may hold more than the cutter has room for: append returns how many bytes it
        // took, cut makes room by queueing whole packets, and the loop goes on with the rest.
        for (size_t at = 0; at < size;) {
            if (cutter.room() == 0) {
                // Only a head that can never become a packet fills the whole buffer.
                eng::log(eng::Warn, "CTCPSocket", "接收缓冲区已满，停止接收");
                more = false;
                break;
            }
            at += cutter.append(bytes + at, size - at);
            cut();
        }
        // Counted after the packets are queued, so a reader that sees the new total also finds
        // them in the queue.
        traffic->received.fetch_add(static_cast<uint64_t>(size), std::memory_order_release);
        return more;
    }

    // The packets the cutter holds, into the queue.
    void cut() {
        const packet::CutResult r = cutter.cut([this](const uint8_t* plain, uint16_t size) {
            eng::log(eng::Debug, "CTCPSocket", "处理长度:%d", size);
            auto* d = new RecvData(plain, size);
            d->setdataType(Data_Recv);
            // The flag is sampled when the packet is cut, not when it is delivered, so a packet
            // that came in the background keeps that mark.
            d->setIsInBack(inBackground && inBackground->load(std::memory_order_acquire));
            push(d);
        });
        switch (r.stop) {
        case packet::CutStop::BadCheck:
            eng::log(eng::Warn, "CTCPSocket", "数据隐射错误");
            break;
        case packet::CutStop::BadSize:
            eng::log(eng::Warn, "CTCPSocket", "包头长度%d无效，等待更多数据", r.headSize);
            break;
        case packet::CutStop::Drained:
            eng::log(eng::Debug, "CTCPSocket", "处理完一次数据－－－－－－－－－－－－－－－－－－－－－－");
            break;
        case packet::CutStop::Partial:
            break;
        }
    }
};

namespace {
ChannelTransportMaker s_transportMaker;
} // namespace

// An empty maker brings back the platform transport. Connections already open keep the transport
// they have.
void CTCPSocket::setTransportMaker(ChannelTransportMaker maker) {
    s_transportMaker = std::move(maker);
}

CTCPSocket::CTCPSocket() = default;

// The channel is returned autoreleased: a caller that wants to keep it must retain it.
CTCPSocket* CTCPSocket::create() {
    auto* channel = new CTCPSocket();
    if (!channel->init()) {
        delete channel;
        return nullptr;
    }
    channel->autorelease();
    return channel;
}

bool CTCPSocket::init() {
    // The callback captures a bare this, so the channel must be unscheduled before it dies; the
    // destructor sees to that.
    eng::Director::getInstance()->getScheduler()->scheduleUpdate([this](float dt) { RecvDataUpdate(dt); },
                                                                 this, 0, false);
    m_bUpdating = true;
    return true;
}

CTCPSocket::~CTCPSocket() {
    socketClose();
    // Needed besides socketClose, which returns early without a link and would leave the update
    // scheduled.
    stopUpdate();
}

int CTCPSocket::getConnectType() const {
    if (!m_link) return Connect_None;
    // While a tap is installed its state counts for every channel, even for one with a real
    // transport.
    return s_tap ? m_tapState : m_link->state.load(std::memory_order_acquire);
}

void CTCPSocket::setConnectType(int type) {
    if (m_link) m_link->state.store(type, std::memory_order_release);
    m_tapState = type;
}

void CTCPSocket::setTap(ChannelTap* tap) {
    s_tap = tap;
}

// Feeds a packet in as if received: it joins the transport's queue and is delivered by a later
// update. Without a link, or shorter than a header, it is dropped silently.
void CTCPSocket::tapQueue(const uint8_t* packet, uint16_t size, bool inBackground) {
    if (!m_link || size < packet::kHeaderSize) return;
    auto* d = new RecvData(packet, size);
    d->setdataType(Data_Recv);
    d->setIsInBack(inBackground);
    m_link->push(d);
}

// Counts received packets and those waiting to be sent alike.
size_t CTCPSocket::pendingCount() const {
    if (!m_link) return 0;
    std::lock_guard<std::mutex> lock(m_link->queueMutex);
    return m_link->queue.size();
}

void CTCPSocket::stopUpdate() {
    if (!m_bUpdating) return;
    m_bUpdating = false;
    eng::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

bool CTCPSocket::socketConnect(const char* host, unsigned short port, int kind, bool run) {
    // A channel makes one connection: a second call replaces the first attempt.
    socketClose();
    auto link = std::make_shared<Link>();
    link->running.store(run, std::memory_order_release);
    // Taken from the owner at connect time, so the owner must be set before this call.
    link->inBackground = m_owner.inBackground;
    link->traffic = registerTraffic(port);
    m_dataType = kind;
    m_domain = host ? host : "";
    m_wPort = port;
    m_fHeartTime = 0;
    m_fNoMessageTime = 0;
    m_bSawConnected = false;
    m_nAwaiting = 0;
    m_fAwaitTime = 0;
    m_tapState = Connect_None;
    m_link = std::move(link);
    // Asked only after the link and the clocks are in place, since tapQueue ignores a channel
    // without a link. True means the tap carries the connection and no transport is made.
    if (s_tap && s_tap->opened(this, kind, m_domain, port)) {
        m_link->carried = true;
        return true;
    }
    if (!run) {
        m_link->endOfReading();
        return true;
    }
    eng::log(eng::Debug, "CTCPSocket", "网络连接地址 %s", m_domain.c_str());
    // Set before open: the transport may report at once from its thread, and a later store here
    // would overwrite its result.
    m_link->state.store(Connect_Connecting, std::memory_order_release);
    m_transport = s_transportMaker ? s_transportMaker() : makePlatformTransport();
    m_transport->open(m_domain, port, m_link);
    return true;
}

// True means the packet was handed over, or that sending failed and the loss was reported; false
// means it was refused or only queued. A caller must not repeat on false: a packet queued while
// connecting is sent by the update once connected. When connected, the caller's buffer is mapped
// in place and no longer holds the plain packet.
bool CTCPSocket::socketSend(void* bytes, uint16_t size) {
    if (!m_link) return false;
    if (size < packet::kHeaderSize || size > packet::kMaxPacketSize) {
        eng::log(eng::Warn, "CTCPSocket", "发送长度%d无效", size);
        return false;
    }
    const int state = getConnectType();
    if (state == Connect_Broken) return false;
    auto* data = static_cast<uint8_t*>(bytes);
    if (state == Connect_Connected) {
        if (s_tap) {
            // The header as it travels, the rest before the mapping.
            std::vector<uint8_t> wire(data, data + size), plain(data, data + size);
            // Mapping works on a copy, as the real send below still needs the unmapped bytes.
            packet::mapBuffer(wire.data(), size);
            std::copy(wire.begin(), wire.begin() + 4, plain.begin());
            s_tap->sent(this, plain.data(), size);
            if (m_link->carried) return true;
        }
        packet::mapBuffer(data, size);
        if (!m_transport || !m_transport->send(data, size)) {
            Disconnettologin("网络异常，请重新登录");
        } else {
            // Only on success: after the failure branch the owner may have closed the channel and
            // m_link may be null.
            m_link->traffic->sent.fetch_add(size, std::memory_order_release);
        }
        return true;
    }
    auto* d = new RecvData(data, size);
    d->setdataType(Data_Send);
    m_link->push(d);
    return false;
}

// May be called repeatedly; without a link it does nothing. Undelivered packets are lost with the
// link, and the update stops too.
void CTCPSocket::socketClose() {
    if (!m_link) return;
    m_link->running.store(false, std::memory_order_release);
    m_link->traffic->reading.store(false, std::memory_order_release); // from now on, nothing is read
    if (m_transport) m_transport->close();
    stopUpdate();
    m_transport.reset();
    m_link.reset(); // the transport keeps the link while it may still report
    m_bSawConnected = false;
}

std::vector<CTCPSocket::Traffic> CTCPSocket::traffic() {
    std::vector<Traffic> out;
    // The lock guards the list alone; the counters keep moving, so the values of one entry need
    // not belong to the same instant.
    std::lock_guard<std::mutex> lock(g_trafficMutex);
    for (const auto& t : g_traffic) {
        Traffic v;
        v.connecting = t->connecting.load(std::memory_order_acquire);
        v.reading = t->reading.load(std::memory_order_acquire);
        v.localPort = t->localPort.load(std::memory_order_relaxed);
        v.remotePort = t->remotePort;
        v.sent = t->sent.load(std::memory_order_acquire);
        v.received = t->received.load(std::memory_order_acquire);
        out.push_back(v);
    }
    return out;
}

// Each new request restarts the clock for all open ones.
void CTCPSocket::awaitReply() {
    ++m_nAwaiting;
    m_fAwaitTime = 0;
}

// Returns how many answers are still due. With two requests open, the first reply gives 1 and a
// fresh time limit; a reply nobody awaited leaves the count at 0.
int CTCPSocket::replyArrived() {
    if (m_nAwaiting > 0) --m_nAwaiting;
    m_fAwaitTime = 0;
    return m_nAwaiting;
}

void CTCPSocket::sendKeepAlive() {
    // A new buffer each time, because socketSend maps it in place.
    std::vector<uint8_t> buf(packet::kMaxPacketSize, 0);
    packet::writeU16(buf.data() + 4, kKeepAliveMain);
    packet::writeU16(buf.data() + 6, kKeepAliveSub);
    socketSend(buf.data(), packet::kMaxPacketSize);
}

// Hands the loss to the owner, or closes the channel itself when no owner callback is set. Callers
// may still call stopUpdate and socketClose afterwards, as both do nothing the second time.
void CTCPSocket::Disconnettologin(const std::string& text) {
    // Keep this channel alive while the owner lets go of it.
    eng::RefPtr<CTCPSocket> self(this);
    if (m_owner.lost)
        m_owner.lost(this, text);
    else
        socketClose();
}

void CTCPSocket::connetfaildDeal() {
    const int err = m_link ? m_link->connectError.load(std::memory_order_relaxed) : 0;
    // The error picks only the log line, for example 110 for a timeout or 111 for a refusal; the
    // text passed to the owner is the same in each case.
    switch (err) {
    case 0:
    case 22:
        eng::log(eng::Warn, "CTCPSocket", "无网络连接");
        break;
    case 2:
        eng::log(eng::Warn, "CTCPSocket", "服务器无响应，请留意系统公告后重试");
        break;
    case 101:
        eng::log(eng::Warn, "CTCPSocket", "服务器无法响应，请留意系统公告。");
        break;
    case 104:
        eng::log(eng::Warn, "CTCPSocket", "连接被强制关闭，请注意操作是否非法。");
        break;
    case 110:
        eng::log(eng::Warn, "CTCPSocket", "服务器连接超时，请稍后重试");
        break;
    case 111:
        eng::log(eng::Warn, "CTCPSocket", "服务器拒绝，无法响应，请留意系统公告。");
        break;
    case 113:
        eng::log(eng::Warn, "CTCPSocket", "无网络连接，请检查网络状况");
        break;
    default:
        break;
    }
    eng::RefPtr<CTCPSocket> self(this);
    stopUpdate();
    Disconnettologin("无网络连接，请检查网络状况");
    socketClose();
}

void CTCPSocket::RecvDataUpdate(float dt) {
    // The owner may release the channel inside a callback; this reference keeps the members valid
    // until the update returns.
    eng::RefPtr<CTCPSocket> self(this);
    if (s_tap && m_link) m_tapState = s_tap->frameState(this, m_link->state.load(std::memory_order_acquire));
    switch (getConnectType()) {
    case Connect_None:
        return;
    case Connect_Connecting:
        // Before the connection stands, the heart time measures the attempt, which ends after 30
        // s.
        m_fHeartTime += dt;
        if (m_fHeartTime > kConnectTimeout) {
            Disconnettologin("网络连接超时，请重新登录");
            stopUpdate();
            socketClose();
        }
        return;
    case Connect_Failed:
        connetfaildDeal();
        return;
    case Connect_Broken:
        Disconnettologin("网络异常，请重新登录");
        stopUpdate();
        socketClose();
        return;
    default:
        break;
    }

    if (!m_bSawConnected) {
        // The heart time counted the connect attempt; from now on it counts silence.
        m_bSawConnected = true;
        m_fHeartTime = 0;
    }
    if (m_fNoMessageTime > kSilenceLimit) {
        Disconnettologin("网络异常，请重新登录");
        stopUpdate();
        // Normally the manager has closed this channel already; one it does not own is closed here so
        // that its thread never starts over.
        socketClose();
        return;
    }

    if (m_nAwaiting > 0) {
        m_fAwaitTime += dt;
        if (m_fAwaitTime > kReplyLimit) {
            eng::log(eng::Warn, "CTCPSocket",
                     "%s:%u: no answer to %d request(s) within %.0f s, connection closed", m_domain.c_str(),
                     m_wPort, m_nAwaiting, kReplyLimit);
            // Cleared first so that the limit cannot fire again for the same requests. Here the
            // owner's drop is called instead of lost, without a message text.
            m_nAwaiting = 0;
            eng::RefPtr<CTCPSocket> self(this);
            if (m_owner.drop)
                m_owner.drop(this);
            else
                socketClose();
            return;
        }
    }

    std::vector<RecvData*> batch;
    {
        std::lock_guard<std::mutex> lock(m_link->queueMutex);
        // Swapping keeps the lock short and lets handlers run without it; a handler whose send is
        // queued would otherwise lock the same mutex twice. An empty queue adds this frame to both
        // clocks.
        batch.swap(m_link->queue);
        if (batch.empty()) {
            m_fHeartTime += dt;
            m_fNoMessageTime += dt;
        }
    }
    if (batch.empty()) {
        if (m_fHeartTime > kKeepAliveAfter) {
            sendKeepAlive();
            m_fHeartTime = 0;
        }
        return;
    }
    m_fHeartTime = 0;
    m_fNoMessageTime = 0;
    for (RecvData* d : batch) {
        // A handler may close this channel (or replace it): what it had not delivered yet is dropped.
        if (m_link) {
            // Packets sent before the connection stood go out here, in their queued order among
            // the received ones. Received packets without a target are dropped.
            if (d->getdataType() == Data_Send)
                socketSend(d->getData(), d->getSize());
            else if (m_target) {
                if (s_tap) s_tap->delivered(this, d->getData(), d->getSize(), d->getIsInBack());
                m_target(this, d->getData(), d->getSize(), d->getIsInBack());
            }
        }
        // Runs for skipped entries as well, since the batch took over the queue's references.
        d->release();
    }
}
