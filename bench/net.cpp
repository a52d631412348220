// The receive path's cost and delay.
//  - BM_CutUnmapCheck: a stream of mixed packets (8 to 16384 bytes) fed to the cutter in socket-sized
//    pieces, cut, unmapped and checked; reported in GB/s and as a ratio to memcpy of the same bytes in
//    the same run.
//  - BM_DeliveryLatency: a packet written by the reference server until the handler sees it, with the
//    frames run back to back (wall time) and paced at 60 fps (frames after the write, and frames after
//    the packet had arrived).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "DataMgrSrc/NetworkMgr.h"
#include "engine/Engine.h"
#include "net/CTCPSocket.h"
#include "protocol/PacketCodec.h"
#include "server/core/PacketServer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> mixedStream(size_t totalBytes) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> sizeDist(8, packet::kMaxPacketSize);
    std::uniform_int_distribution<int> byteDist(0, 255);
    std::vector<uint8_t> stream;
    stream.reserve(totalBytes + packet::kMaxPacketSize);
    while (stream.size() < totalBytes) {
        // Mostly small packets like the game's, now and then a large one.
        const int size = (rng() % 4 == 0) ? sizeDist(rng) : 8 + static_cast<int>(rng() % 200);
        std::vector<uint8_t> p(static_cast<size_t>(size));
        for (size_t i = 8; i < p.size(); ++i)
            p[i] = static_cast<uint8_t>(byteDist(rng));
        packet::framePlain(p.data(), static_cast<uint16_t>(rng() % 300), static_cast<uint16_t>(rng() % 300),
                           nullptr, 0);
        packet::mapBuffer(p.data(), static_cast<uint16_t>(size));
        stream.insert(stream.end(), p.begin(), p.end());
    }
    return stream;
}

// Feeds `stream` as a receive loop would (each read takes what fits); returns the packets cut.
size_t cutAll(packet::PacketCutter& cutter, const std::vector<uint8_t>& stream, uint64_t& sink) {
    size_t off = 0, packets = 0;
    while (off < stream.size()) {
        const size_t n = std::min(cutter.room(), stream.size() - off);
        off += cutter.append(stream.data() + off, n);
        const packet::CutResult r =
            cutter.cut([&](const uint8_t* p, uint16_t size) { sink += p[size - 1] + size; });
        packets += static_cast<size_t>(r.packets);
    }
    return packets;
}

void BM_CutUnmapCheck(benchmark::State& state) {
    const std::vector<uint8_t> stream = mixedStream(8u << 20);
    auto cutter = std::make_unique<packet::PacketCutter>();
    uint64_t sink = 0;
    size_t packets = 0;
    Clock::duration cutTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        packets = cutAll(*cutter, stream, sink);
        cutTime += Clock::now() - t0;
        benchmark::DoNotOptimize(sink);
    }
    // memcpy of the same bytes, in the same pieces, same number of rounds.
    std::vector<uint8_t> dst(packet::kMaxPacketSize);
    const auto m0 = Clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        for (size_t off = 0; off < stream.size(); off += packet::kMaxPacketSize) {
            const size_t n = std::min<size_t>(packet::kMaxPacketSize, stream.size() - off);
            std::memcpy(dst.data(), stream.data() + off, n);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    }
    const auto memcpyTime = Clock::now() - m0;
    const double bytes = static_cast<double>(stream.size()) * static_cast<double>(state.iterations());
    const double cutSec = std::chrono::duration<double>(cutTime).count();
    const double cpySec = std::chrono::duration<double>(memcpyTime).count();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["cut_GBps"] = bytes / cutSec / 1e9;
    state.counters["memcpy_GBps"] = bytes / cpySec / 1e9;
    state.counters["ratio_to_memcpy"] = cpySec / cutSec;
    state.counters["packets"] = static_cast<double>(packets);
}
BENCHMARK(BM_CutUnmapCheck)->Unit(benchmark::kMillisecond);

void BM_DeliveryLatency(benchmark::State& state) {
    const bool paced = state.range(0) != 0;
    eng::Director* director = eng::Director::getInstance();
    director->reset();
    director->runWithScene(eng::Scene::create());
    director->mainLoop(0);

    server::PacketServer srv;
    if (!srv.start(0)) {
        state.SkipWithError("server did not start");
        return;
    }
    eng::setLogHook([](const eng::LogEntry&) {}, /*quiet=*/true);
    NetworkMgr* mgr = NetworkMgr::getInstance();
    int delivered = 0;
    mgr->registerloadfunction(100, [&](uint16_t, void*, uint16_t) { ++delivered; });
    mgr->doConnect("127.0.0.1", srv.port(), Socket_Once);
    CTCPSocket* ch = mgr->getSocketOnce();
    while (ch->getConnectType() != Connect_Connected || srv.connectionCount() == 0)
        std::this_thread::yield();
    const server::ConnId conn = srv.connections().at(0);
    const float dt = 1.0f / 60;

    double frames = 0, maxFrames = 0, micros = 0, maxAfterArrival = 0, inFirstFrame = 0;
    for (auto _ : state) {
        const int before = delivered;
        const auto t0 = Clock::now();
        srv.send(conn, 100, 1, "ping", 4);
        int n = 0;
        int seenAt = -1; // the frame at whose start the packet was already queued
        auto nextFrame = t0 + std::chrono::microseconds(16667);
        while (delivered == before) {
            if (paced) std::this_thread::sleep_until(nextFrame);
            nextFrame += std::chrono::microseconds(16667);
            if (seenAt < 0 && ch->pendingCount() > 0) seenAt = n;
            director->mainLoop(dt);
            ++n;
        }
        micros += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        frames += n;
        maxFrames = std::max(maxFrames, static_cast<double>(n));
        // Frames from the first one that began with the packet queued to its delivery: 1 when the frame
        // after the arrival delivers it (0 when it arrived during the frame that delivered it).
        const int after = seenAt < 0 ? 0 : n - seenAt;
        maxAfterArrival = std::max(maxAfterArrival, static_cast<double>(after));
        inFirstFrame += after <= 1 ? 1 : 0;
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["frames_mean"] = frames / it;
    state.counters["frames_max"] = maxFrames;
    state.counters["frames_after_arrival_max"] = maxAfterArrival;
    state.counters["in_first_frame_after_arrival_pct"] = inFirstFrame / it * 100.0;
    state.counters["write_to_handler_us"] = micros / it;
    mgr->Disconnect(Socket_Once);
    mgr->unregisterloadfunction(100);
    director->mainLoop(0);
    srv.stop();
    eng::setLogHook(nullptr);
}
BENCHMARK(BM_DeliveryLatency)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
