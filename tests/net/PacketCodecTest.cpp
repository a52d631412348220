// The packet format: mapping, checking and cutting a stream, without sockets.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "protocol/PacketCodec.h"

namespace {

// Checks the packet format in memory. Packets are framed and mapped by one helper, then either
// unmapped and compared field by field or pushed through a cutter as a byte stream. The stream
// tests share a second helper that appends bytes, cuts once and returns copies of the packets with
// the cut result, so a cutter kept across calls carries its leftover bytes into the next one.
// Framing has to come before mapping, which rewrites the bytes from offset 4 on and fills in the
// header before them.
std::vector<uint8_t> mapped(uint16_t main, uint16_t sub, const std::string& payload) {
    std::vector<uint8_t> p(8 + payload.size(), 0);
    packet::framePlain(p.data(), main, sub, payload.data(), static_cast<uint16_t>(payload.size()));
    packet::mapBuffer(p.data(), static_cast<uint16_t>(p.size()));
    return p;
}

struct Cut {
    std::vector<std::vector<uint8_t>> packets;
    packet::CutResult last;
};

Cut feed(packet::PacketCutter& c, const std::vector<uint8_t>& bytes) {
    Cut out;
    c.append(bytes.data(), bytes.size());
    // Copies the packet out, so the result does not depend on the cutter's buffer after the
    // callback returns.
    out.last = c.cut([&](const uint8_t* p, uint16_t n) { out.packets.emplace_back(p, p + n); });
    return out;
}

} // namespace

TEST(PacketCodec, TablesAreOnePermutationAndItsInverse) {
    std::set<int> values(std::begin(packet::kSendMap), std::end(packet::kSendMap));
    // 256 entries with 256 distinct values leave no duplicate, which is what gives every byte
    // exactly one way back.
    EXPECT_EQ(values.size(), 256u);
    int fixed = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(packet::kRecvMap[packet::kSendMap[i]], i);
        fixed += packet::kSendMap[i] == i;
    }
    EXPECT_LT(fixed, 4); // a real shuffle, not the identity
}

TEST(PacketCodec, MappingFillsHeaderAndLeavesTheFirstFourBytes) {
    auto p = mapped(0x1234, 0xABCD, "hello");
    EXPECT_EQ(p[0], 1);
    // 8 header bytes plus 5 of "hello". The size stays readable without unmapping, so a cutter can
    // find the packet's end first.
    EXPECT_EQ(packet::readU16(&p[2]), 13);
    // The low byte goes first: 0x1234 puts 0x34 at offset 4 and 0x12 at offset 5, both mapped.
    EXPECT_EQ(p[4], packet::kSendMap[0x34]);
    EXPECT_EQ(p[5], packet::kSendMap[0x12]);
    uint8_t sum = 0;
    for (uint8_t b : {0x34, 0x12, 0xCD, 0xAB})
        sum = static_cast<uint8_t>(sum + b);
    for (char c : std::string("hello"))
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    // The sum runs over the plain bytes from offset 4. The command bytes give 446 and "hello" 532,
    // together 978, or 210 modulo 256, so the check code must be 46.
    EXPECT_EQ(static_cast<uint8_t>(p[1] + sum), 0);

    std::vector<uint8_t> plain(p.size());
    ASSERT_TRUE(packet::unmapCopy(p.data(), plain.data(), static_cast<uint16_t>(p.size())));
    const packet::Header h = packet::readHeader(plain.data());
    EXPECT_EQ(h.main, 0x1234);
    EXPECT_EQ(h.sub, 0xABCD);
    EXPECT_EQ(std::string(plain.begin() + 8, plain.end()), "hello");
}

TEST(PacketCodec, AnyChangedMappedByteFailsTheCheck) {
    const auto good = mapped(3, 4, "payload bytes");
    std::vector<uint8_t> plain(good.size());
    // Byte 0 is left out: flipping its lowest bit would turn the mapped flag into that of an
    // unmapped packet.
    for (size_t i = 1; i < good.size(); ++i) {
        if (i == 2 || i == 3) continue; // the size field is not covered
        auto bad = good;
        // The table is a permutation, so a changed byte unmaps to a different value and the sum
        // can't come out the same.
        bad[i] ^= 0x01;
        EXPECT_FALSE(packet::unmapCopy(bad.data(), plain.data(), static_cast<uint16_t>(bad.size()))) << i;
    }
}

TEST(PacketCutter, CutsStreamsAsTheyArrive) {
    const auto a = mapped(100, 1, "first");
    const auto b = mapped(100, 2, "");
    std::vector<uint8_t> ab = a;
    ab.insert(ab.end(), b.begin(), b.end());

    packet::PacketCutter c;
    Cut r = feed(c, ab);
    ASSERT_EQ(r.packets.size(), 2u);
    EXPECT_EQ(r.last.stop, packet::CutStop::Drained);
    EXPECT_EQ(r.packets[1].size(), 8u); // header only
    EXPECT_EQ(c.fill(), 0);

    // Every split point of a packet: nothing until the last byte is there.
    for (size_t cut = 1; cut < a.size(); ++cut) {
        packet::PacketCutter s;
        Cut first = feed(s, std::vector<uint8_t>(a.begin(), a.begin() + static_cast<long>(cut)));
        EXPECT_TRUE(first.packets.empty()) << cut;
        // Cuts below 8 split the header itself, and even a missing size field has to count as
        // Partial.
        EXPECT_EQ(first.last.stop, packet::CutStop::Partial);
        Cut rest = feed(s, std::vector<uint8_t>(a.begin() + static_cast<long>(cut), a.end()));
        ASSERT_EQ(rest.packets.size(), 1u) << cut;
        EXPECT_EQ(std::string(rest.packets[0].begin() + 8, rest.packets[0].end()), "first");
    }
}

TEST(PacketCutter, UnmappedPacketPassesUnchanged) {
    std::vector<uint8_t> p(12, 0);
    packet::framePlain(p.data(), 7, 8, "abcd", 4);
    // Set by hand because mapBuffer, which fills in the size, is not called here: 8 + 4 = 12.
    packet::writeU16(&p[2], 12);
    p[1] = 0x5A; // any check code: it is not looked at
    packet::PacketCutter c;
    Cut r = feed(c, p);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0], p);
}

TEST(PacketCutter, HeadsThatCannotAdvanceStallWithoutReadingPastTheFill) {
    struct Case {
        const char* name;
        std::vector<uint8_t> head;
        packet::CutStop stop;
    };
    auto badCheck = mapped(1, 1, "x");
    badCheck[1] ^= 0xFF;
    const Case cases[] = {
        {"size 0", {1, 0, 0, 0, 0, 0, 0, 0}, packet::CutStop::BadSize},
        {"size 7", {1, 0, 7, 0, 9, 9, 9, 9}, packet::CutStop::BadSize},
        {"size above fill", {1, 0, 0xFF, 0xFF, 1, 2, 3, 4}, packet::CutStop::Partial},
        {"bad check", badCheck, packet::CutStop::BadCheck},
    };
    const auto good = mapped(2, 2, "after");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        packet::PacketCutter c;
        // The exact bytes on the heap: a read past them is caught by the address sanitizer.
        Cut r = feed(c, k.head);
        EXPECT_TRUE(r.packets.empty());
        // A size below 8 can't hold the header and is BadSize, while 65535 merely promises bytes
        // that have not come yet.
        EXPECT_EQ(r.last.stop, k.stop);
        Cut again = feed(c, good);
        EXPECT_TRUE(again.packets.empty()); // the stream stays stalled behind the head
        EXPECT_EQ(c.fill(), k.head.size() + good.size());
    }
}

TEST(PacketCutter, FullBufferOfStalledBytesTakesNoMore) {
    packet::PacketCutter c;
    std::vector<uint8_t> junk(packet::kMaxPacketSize + 100, 0);
    EXPECT_EQ(c.append(junk.data(), junk.size()), packet::kMaxPacketSize);
    EXPECT_EQ(c.room(), 0u);
    // Zero bytes read as size 0, so the callback must not run even with a full buffer.
    auto r = c.cut([](const uint8_t*, uint16_t) { FAIL(); });
    EXPECT_EQ(r.stop, packet::CutStop::BadSize);
}

TEST(PacketCutter, LargestPacketFillsTheWholeBuffer) {
    std::vector<uint8_t> p(packet::kMaxPacketSize, 0xA5);
    // With no payload given the 0xA5 filler stays in place, and offset 100 must show it again
    // after mapping and unmapping.
    packet::framePlain(p.data(), 9, 9, nullptr, 0);
    packet::mapBuffer(p.data(), packet::kMaxPacketSize);
    packet::PacketCutter c;
    Cut r = feed(c, p);
    ASSERT_EQ(r.packets.size(), 1u);
    EXPECT_EQ(r.packets[0].size(), packet::kMaxPacketSize);
    EXPECT_EQ(r.packets[0][100], 0xA5);
}
