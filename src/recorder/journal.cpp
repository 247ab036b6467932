// The journal's bytes: two header copies of 256 bytes at 0 and 256, each with its own sequence
// number and check, written in turn with the newer values; from byte 512 one record of 8 bytes
// a sample (its single-precision bits, then a check of this journal's id, its slot and the
// bits). A reader takes the valid header with the higher sequence number and the records up to
// the first one that is cut short or fails its check, so a file cut by a power loss (or filled
// with zeros past its last write) gives back every whole sample before the cut.
#include "recorder/journal.h"
#include "recorder/live_recording.h"
#include "recorder/recorder_state.h"
#include "scope/scope_layout.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kJournalPath = ".tracelog-journal";
const char* const kDeclinedJournalPath = ".tracelog-journal.declined";
const char* const kBadJournalPath = ".tracelog-journal.bad";

namespace {

constexpr size_t kSlotBytes = 256;
constexpr char kMagic[4] = {'T', 'L', 'J', '1'};
constexpr size_t kUnitBytes = 32;
constexpr long kReadCap = 1 << 20;   // a full recording's journal is about 80 KB
constexpr double kSyncSeconds = 1.0; // a stored sample reaches the disk within about this
constexpr size_t kCheckAt = kSlotBytes - 4;

// clang-format off
// Places in a header copy; bytes 14-15 are unused (the records give the sample count).
constexpr size_t kSequenceAt = 4, kIdAt = 8, kTimePerPageAt = 12,
                 kFullScaleAt = 16, kPreviousFullScaleAt = 20, kMaxValueAt = 24,
                 kUnitFactorAt = 32, kPreviousUnitFactorAt = 40,
                 kUnitTextAt = 48,            // length byte, then up to 32 characters
                 kPreviousUnitTextAt = 81;    // the same
// clang-format on

// The journal's file is no longer the one an end by a signal flushes.
void ForgetOpen(const Journal& journal) {
    if (journal.fd >= 0 && gRecorder.openJournalFd == journal.fd) gRecorder.openJournalFd = -1;
}

// FNV-1a over bytes, started from basis.
uint32_t Fnv(const void* data, size_t size, uint32_t basis = 2166136261u) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = basis;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

template <class T>
void Put(std::string& slot, size_t at, T value) {
    std::memcpy(slot.data() + at, &value, sizeof value);
}

template <class T>
T Get(const std::string& slot, size_t at) {
    T value;
    std::memcpy(&value, slot.data() + at, sizeof value);
    return value;
}

void PutText(std::string& slot, size_t at, const std::string& text) {
    const size_t length = std::min(text.size(), kUnitBytes);
    slot[at] = static_cast<char>(length);
    slot.replace(at + 1, length, text, 0, length);
}

bool GetText(const std::string& slot, size_t at, std::string& text) {
    const size_t length = static_cast<unsigned char>(slot[at]);
    if (length > kUnitBytes) return false;
    text = slot.substr(at + 1, length);
    return true;
}

// A header copy with the recording's values; sequence and check still 0.
std::string HeaderValues(const Journal& journal, const LiveRecording& live, int16_t timePerPage) {
    std::string slot(kSlotBytes, '\0');
    slot.replace(0, sizeof kMagic, kMagic, sizeof kMagic);
    Put(slot, kIdAt, journal.id);
    Put(slot, kTimePerPageAt, timePerPage);
    Put(slot, kFullScaleAt, live.fullScale);
    Put(slot, kPreviousFullScaleAt, live.previousFullScale);
    Put(slot, kMaxValueAt, live.maxValue);
    Put(slot, kUnitFactorAt, live.unitFactor);
    Put(slot, kPreviousUnitFactorAt, live.previousUnitFactor);
    PutText(slot, kUnitTextAt, live.unitText);
    PutText(slot, kPreviousUnitTextAt, live.previousUnitText);
    return slot;
}

uint32_t RecordCheck(uint32_t id, int slot, uint32_t bits) {
    uint32_t values[3] = {id, static_cast<uint32_t>(slot), bits};
    return Fnv(values, sizeof values);
}

bool WriteAt(int fd, const std::string& bytes, long offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, offset + long(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

double SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The journal cannot be kept: said once, and the recording goes on without it. The file keeps
// the whole samples it got.
void GiveUp(Journal& journal, int err) {
    std::fprintf(stderr, "tracelog: %s: %s; the recording goes on without its journal\n",
                 journal.path.c_str(), std::strerror(err));
    ForgetOpen(journal);
    if (journal.fd >= 0) close(journal.fd);
    journal.fd = -1;
}

// The header, into the copy that does not hold the last one.
bool WriteHeader(Journal& journal, std::string values) {
    const uint32_t sequence = journal.sequence + 1;
    Put(values, kSequenceAt, sequence);
    Put(values, kCheckAt, Fnv(values.data(), kCheckAt));
    if (!WriteAt(journal.fd, values, long(sequence % 2) * long(kSlotBytes))) return false;
    journal.sequence = sequence;
    return true;
}

void Sync(Journal& journal) {
    if (journal.fd < 0) return;
    if (fdatasync(journal.fd) != 0) return GiveUp(journal, errno);
    journal.syncedAt = SteadyNow();
}

} // namespace

Journal::~Journal() {
    ForgetOpen(*this);
    if (fd >= 0) close(fd);
}

void OpenJournal(Journal& journal, const std::string& path, const LiveRecording& live,
                 int16_t timePerPage) {
    CloseJournal(journal);
    journal.path = path;
    journal.written = 0;
    journal.sequence = 0;
    const uint64_t seed[2] = {uint64_t(getpid()), uint64_t(SteadyNow() * 1e9)};
    journal.id = Fnv(seed, sizeof seed);
    // A journal still there is that of an earlier recording of this run whose end failed: kept
    // for the user, never offered.
    if (access(path.c_str(), F_OK) == 0) std::rename(path.c_str(), (path + ".bad").c_str());
    journal.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (journal.fd < 0) return GiveUp(journal, errno);
    gRecorder.openJournalFd = journal.fd;
    // Both copies at once: the first header the file ever has is whole or absent.
    std::string values = HeaderValues(journal, live, timePerPage);
    std::string first = values, second = values;
    Put(first, kSequenceAt, uint32_t(2));
    Put(first, kCheckAt, Fnv(first.data(), kCheckAt));
    Put(second, kSequenceAt, uint32_t(1));
    Put(second, kCheckAt, Fnv(second.data(), kCheckAt));
    if (!WriteAt(journal.fd, first + second, 0)) return GiveUp(journal, errno);
    journal.sequence = 2;
    journal.header = values;
    Sync(journal);
}

void UpdateJournal(Journal& journal, const LiveRecording& live, int16_t timePerPage,
                   const SampleBuffer& samples) {
    if (journal.fd < 0) return;
    const std::string values = HeaderValues(journal, live, timePerPage);
    if (values != journal.header) {
        if (!WriteHeader(journal, values)) return GiveUp(journal, errno);
        journal.header = values;
    }
    std::string records;
    for (int slot = journal.written + 1; slot < live.sampleEnd; ++slot) {
        uint32_t bits = 0;
        std::memcpy(&bits, &samples[slot], sizeof bits);
        std::string record(kJournalRecordBytes, '\0');
        Put(record, 0, bits);
        Put(record, 4, RecordCheck(journal.id, slot, bits));
        records += record;
    }
    if (!records.empty()) {
        if (!WriteAt(journal.fd, records,
                     kJournalHeaderBytes + long(journal.written) * kJournalRecordBytes))
            return GiveUp(journal, errno);
        journal.written = live.sampleEnd - 1;
    }
    // Flushed at once unless the next sample is due within the second: then the flush waits
    // for it (at most a second and a reply's time-out, well within five seconds).
    const bool nextSoon = double(timePerPage) / plot::kPageSamples < kSyncSeconds;
    if (!nextSoon || SteadyNow() - journal.syncedAt >= kSyncSeconds) Sync(journal);
}

void CloseJournal(Journal& journal) {
    if (journal.fd < 0) return;
    Sync(journal);
    ForgetOpen(journal);
    if (journal.fd >= 0) close(journal.fd);
    journal.fd = -1;
}

void SyncOpenJournal() {
    if (gRecorder.openJournalFd >= 0) fdatasync(gRecorder.openJournalFd);
}

JournalContents ReadJournal(const std::string& path, LiveRecording& live, int16_t& timePerPage,
                            SampleBuffer& samples) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? JournalContents::kNone : JournalContents::kDamaged;
    struct stat info {};
    std::string bytes;
    bool readable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kReadCap;
    if (readable) {
        // Never past the cap, even if the file grows while it is read.
        bytes.resize(size_t(kReadCap) + 1);
        size_t got = 0;
        for (;;) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readable = false;
            if (n <= 0) break;
            got += size_t(n);
            if (got == bytes.size()) break;
        }
        bytes.resize(got);
        readable = readable && long(got) <= kReadCap;
    }
    close(fd);
    if (!readable) return JournalContents::kDamaged;
    if (long(bytes.size()) < kJournalHeaderBytes + kJournalRecordBytes)
        return JournalContents::kNoSample;

    // The valid header copy with the higher sequence number.
    std::string header;
    uint32_t best = 0;
    for (size_t at = 0; at < 2 * kSlotBytes; at += kSlotBytes) {
        std::string slot = bytes.substr(at, kSlotBytes);
        std::string unit, previousUnit;
        if (slot.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0 ||
            Get<uint32_t>(slot, kCheckAt) != Fnv(slot.data(), kCheckAt) ||
            !GetText(slot, kUnitTextAt, unit) || !GetText(slot, kPreviousUnitTextAt, previousUnit))
            continue;
        const uint32_t sequence = Get<uint32_t>(slot, kSequenceAt);
        if (header.empty() || sequence > best) header = slot, best = sequence;
    }
    if (header.empty()) return JournalContents::kDamaged;

    const uint32_t id = Get<uint32_t>(header, kIdAt);
    int held = 0;
    for (long at = kJournalHeaderBytes;
         at + kJournalRecordBytes <= long(bytes.size()) && held + 1 < kSampleSlots;
         at += kJournalRecordBytes) {
        const uint32_t bits = Get<uint32_t>(bytes, size_t(at));
        if (Get<uint32_t>(bytes, size_t(at) + 4) != RecordCheck(id, held + 1, bits)) break;
        ++held;
        std::memcpy(&samples[held], &bits, sizeof bits);
    }
    if (held == 0) return JournalContents::kNoSample;

    timePerPage = Get<int16_t>(header, kTimePerPageAt);
    live.sampleEnd = int16_t(held + 1);
    live.fullScale = Get<float>(header, kFullScaleAt);
    live.previousFullScale = Get<float>(header, kPreviousFullScaleAt);
    live.maxValue = Get<float>(header, kMaxValueAt);
    live.unitFactor = Get<double>(header, kUnitFactorAt);
    live.previousUnitFactor = Get<double>(header, kPreviousUnitFactorAt);
    GetText(header, kUnitTextAt, live.unitText);
    GetText(header, kPreviousUnitTextAt, live.previousUnitText);
    return JournalContents::kRecording;
}
