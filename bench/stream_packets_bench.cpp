// Throughput of the streaming meters' code: packets decoded per second for each family, the
// framer over a stream as it arrives (with a little junk), and the rendering into the reply.
#include "meter/meter_families.h"
#include "meter/stream_encode.h"
#include "meter/stream_packets.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

namespace {

// Packets of several modes and ranges for each family, overloads included; the benchmarks'
// argument is the family's place here.
struct FamilyPackets {
    // Looked up with FindMeterFamily, whose result is dereferenced unchecked, so it must be a name
    // that function knows.
    const char* family;
    std::vector<const char*> packets;
};
// The order is part of the benchmarks' interface: DenseRange(0, 2) runs the indices 0, 1 and 2,
// both ends included. A family added here is decoded and framed only once both ranges are widened,
// while the rendering benchmark walks the whole table by itself.
const FamilyPackets kFamilies[] = {
    {"fs9721",
     {"17 20 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0", "15 28 35 45 5B 61 7F 8A 97 A0 B8 C0 D4 E0",
      "1B 25 3B 41 5F 67 7D 8B 9E A0 B0 C1 D4 E0", "13 22 37 41 55 6D 7B 81 9F A4 B0 C8 D0 E0",
      "13 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0"}},
    {"fs9922",
     {"2B 31 32 33 34 20 31 31 00 00 80 0C 0D 0A", "2D 35 36 37 38 20 32 31 00 40 40 B8 0D 0A",
      "2B 3F 30 3A 3F 20 32 20 00 10 20 00 0D 0A", "2B 30 35 31 32 20 31 00 00 04 80 00 0D 0A",
      "2B 34 37 30 30 20 31 20 00 80 04 00 0D 0A"}},
    {"es51922",
     {"30 31 32 33 34 35 3B 30 30 30 3A 30 0D 0A", "32 32 33 30 34 35 3B 30 30 30 36 30 0D 0A",
      "30 31 32 33 34 35 3F 34 30 30 3A 30 0D 0A", "32 31 30 30 30 33 33 30 30 30 32 30 0D 0A",
      "33 30 34 37 30 30 36 30 30 30 32 30 0D 0A", "33 30 31 30 30 30 3B 30 30 30 33 30 0D 0A",
      "35 32 32 35 38 30 33 31 30 30 30 30 0D 0A"}},
};

// Parses the hex texts up front, so that the timed loops work on ready bytes.
std::vector<PacketBytes> Packets(const FamilyPackets& family) {
    std::vector<PacketBytes> packets;
    for (const char* text : family.packets)
        packets.push_back(PacketFromHex(text));
    return packets;
}

void BM_DecodeStreamPacket(benchmark::State& state) {
    const FamilyPackets& chosen = kFamilies[state.range(0)];
    const MeterFamily& family = *FindMeterFamily(chosen.family);
    const std::vector<PacketBytes> packets = Packets(chosen);
    state.SetLabel(family.name);
    StreamReading reading;
    size_t i = 0;
    for (auto _ : state) {
        DecodeStreamPacket(family, packets[i], reading);
        benchmark::DoNotOptimize(reading);
        // Steps through the family's packets in turn, so that the time is an average over its
        // modes and ranges, not the cost of one packet.
        i = (i + 1) % packets.size();
    }
    state.SetItemsProcessed(state.iterations()); // packets
}
BENCHMARK(BM_DecodeStreamPacket)->DenseRange(0, 2);

// The framer over a stream of 1000 packets with three junk bytes after every tenth.
void BM_FrameStreamPackets(benchmark::State& state) {
    const FamilyPackets& chosen = kFamilies[state.range(0)];
    const MeterFamily& family = *FindMeterFamily(chosen.family);
    const std::vector<PacketBytes> packets = Packets(chosen);
    state.SetLabel(family.name);
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 1000; ++n) {
        const PacketBytes& p = packets[n % packets.size()];
        bytes.insert(bytes.end(), p.begin(), p.end());
        // Follows n = 9, 19, ... 999: 100 runs, 300 junk bytes. With 14-byte packets the stream is
        // 14,300 bytes long and ends in junk.
        if (n % 10 == 9) bytes.insert(bytes.end(), {0x00, 0x0A, 0xFF});
    }
    int64_t found = 0;
    for (auto _ : state) {
        // A new framer for each pass: bytes still held from the junk at the end must not run into
        // the first packet of the next pass.
        StreamFramer framer;
        framer.family = &family;
        std::span<const uint8_t> packet;
        StreamReading reading;
        for (uint8_t byte : bytes)
            found += FeedStreamByte(framer, byte, packet, reading);
    }
    // Each pass must find exactly 1000 packets; a surplus, such as a packet made out of junk,
    // fails here too.
    if (found != 1000 * state.iterations()) state.SkipWithError("packets lost");
    state.SetItemsProcessed(found); // packets
    // Counts the junk as well, since the framer has to take those bytes in.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FrameStreamPackets)->DenseRange(0, 2);

void BM_RenderStreamReply(benchmark::State& state) {
    std::vector<StreamReading> readings;
    for (const FamilyPackets& chosen : kFamilies)
        for (const PacketBytes& p : Packets(chosen)) {
            // The decoder fills the new last element in place; all 17 packets are decoded before
            // the timing starts, leaving only the rendering to be measured.
            readings.emplace_back();
            DecodeStreamPacket(*FindMeterFamily(chosen.family), p, readings.back());
        }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderStreamReply(readings[i]));
        i = (i + 1) % readings.size();
    }
    state.SetItemsProcessed(state.iterations()); // replies
}
BENCHMARK(BM_RenderStreamReply);

} // namespace
