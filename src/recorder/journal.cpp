// The journal's bytes: two header copies of 256 bytes at 0 and 256, each with its own sequence
// number and check, written in turn with the newer values; from byte 512 one record of 16 bytes
// a sample (its single-precision bits, its time in milliseconds from the recording's start, then
// a check of this journal's id, its slot, the bits and the time). A reader takes the valid
// header with the higher sequence number. The header says how many records a completed flush
// to the disk held: among those a record that fails its check is damage and costs only itself;
// after them come the records of the last second, which a power cut may have cut, so the first
// one cut short or failing its check ends the recording there (a file cut by a power loss, or
// filled with zeros past its last write, gives back every whole sample before the cut).
//
// The first version ("TLJ1") had records of 8 bytes (the bits and their check) and no times, no
// flushed count and no save; it is still read.
#include "recorder/journal.h"
#include "recorder/live_recording.h"
#include "recorder/recorder_state.h"
#include "runtime/text_file.h"
#include "scope/scope_layout.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

const char* const kJournalPath = ".tracelog-journal";

namespace {

constexpr size_t kSlotBytes = 256;
constexpr char kMagic[4] = {'T', 'L', 'J', '2'};
constexpr char kFirstMagic[4] = {'T', 'L', 'J', '1'};
constexpr long kFirstRecordBytes = 8;
constexpr size_t kUnitBytes = 32;
constexpr long kReadCap = 1 << 20;   // a full recording's journal is about 160 KB
constexpr double kSyncSeconds = 1.0; // a stored sample reaches the disk within about this
constexpr size_t kCheckAt = kSlotBytes - 4;

// clang-format off
// Places in a header copy; bytes 14-15 are unused (the records give the sample count). The
// first version has the places up to the previous unit text, and zeros after them.
constexpr size_t kSequenceAt = 4, kIdAt = 8, kTimePerPageAt = 12,
                 kFullScaleAt = 16, kPreviousFullScaleAt = 20, kMaxValueAt = 24,
                 kSyncedAt = 28,              // records a completed flush held
                 kUnitFactorAt = 32, kPreviousUnitFactorAt = 40,
                 kUnitTextAt = 48,            // length byte, then up to 32 characters
                 kPreviousUnitTextAt = 81,    // the same
                 kStartUtcAt = 120,           // the recording's start, UTC milliseconds
                 kSavedFileAt = 128,          // the file a save writes (0: none), 16 bits
                 kSavedCheckAt = 132;         // and its ContentCheck
// Places in a record.
constexpr size_t kBitsAt = 0, kOffsetAt = 4, kRecordCheckAt = 12, kFirstRecordCheckAt = 4;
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
std::string HeaderValues(const Journal& journal, const LiveRecording& live, int16_t timePerPage,
                         const SampleTimes& times) {
    std::string slot(kSlotBytes, '\0');
    slot.replace(0, sizeof kMagic, kMagic, sizeof kMagic);
    Put(slot, kIdAt, journal.id);
    Put(slot, kTimePerPageAt, timePerPage);
    Put(slot, kFullScaleAt, live.fullScale);
    Put(slot, kPreviousFullScaleAt, live.previousFullScale);
    Put(slot, kMaxValueAt, live.maxValue);
    Put(slot, kSyncedAt, uint32_t(journal.synced));
    Put(slot, kUnitFactorAt, live.unitFactor);
    Put(slot, kPreviousUnitFactorAt, live.previousUnitFactor);
    PutText(slot, kUnitTextAt, live.unitText);
    PutText(slot, kPreviousUnitTextAt, live.previousUnitText);
    Put(slot, kStartUtcAt, times.startUtcMillis);
    return slot;
}

uint32_t RecordCheck(uint32_t id, int slot, uint32_t bits, int64_t offsetMillis) {
    const uint32_t values[5] = {id, static_cast<uint32_t>(slot), bits,
                                static_cast<uint32_t>(uint64_t(offsetMillis)),
                                static_cast<uint32_t>(uint64_t(offsetMillis) >> 32)};
    return Fnv(values, sizeof values);
}

uint32_t FirstRecordCheck(uint32_t id, int slot, uint32_t bits) {
    const uint32_t values[3] = {id, static_cast<uint32_t>(slot), bits};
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
    journal.failed = true;
}

// A header copy with the next sequence number, into the copy that does not hold the last one.
bool WriteHeaderCopy(int fd, std::string values, uint32_t sequence) {
    Put(values, kSequenceAt, sequence);
    Put(values, kCheckAt, Fnv(values.data(), kCheckAt));
    return WriteAt(fd, values, long(sequence % 2) * long(kSlotBytes));
}

bool WriteHeader(Journal& journal, const std::string& values) {
    if (!WriteHeaderCopy(journal.fd, values, journal.sequence + 1)) return false;
    ++journal.sequence;
    journal.header = values;
    return true;
}

void Sync(Journal& journal) {
    if (journal.fd < 0) return;
    if (fdatasync(journal.fd) != 0) return GiveUp(journal, errno);
    // A journal whose name is gone (removed, or its folder with it) protects nothing any more.
    struct stat info {};
    if (fstat(journal.fd, &info) == 0 && info.st_nlink == 0) return GiveUp(journal, ENOENT);
    journal.synced = journal.written;
    journal.syncedAt = SteadyNow();
}

// The valid header copy with the higher sequence number among the file's first bytes, and its
// version (1 or 2); false when neither copy is valid.
bool NewestHeader(const std::string& bytes, std::string& header, int& version) {
    header.clear();
    uint32_t best = 0;
    for (size_t at = 0; at + kSlotBytes <= std::min(bytes.size(), 2 * kSlotBytes);
         at += kSlotBytes) {
        std::string slot = bytes.substr(at, kSlotBytes);
        std::string unit, previousUnit;
        const bool second = slot.compare(0, sizeof kMagic, kMagic, sizeof kMagic) == 0;
        const bool first =
            slot.compare(0, sizeof kFirstMagic, kFirstMagic, sizeof kFirstMagic) == 0;
        if ((!second && !first) || Get<uint32_t>(slot, kCheckAt) != Fnv(slot.data(), kCheckAt) ||
            !GetText(slot, kUnitTextAt, unit) || !GetText(slot, kPreviousUnitTextAt, previousUnit))
            continue;
        const uint32_t sequence = Get<uint32_t>(slot, kSequenceAt);
        if (header.empty() || sequence > best) {
            header = slot, best = sequence;
            version = second ? 2 : 1;
        }
    }
    return !header.empty();
}

// The file's bytes, never past the cap (even if it grows while it is read); false when it is
// no regular file of at most the cap, or cannot be read. ENOENT in err when there is none.
bool ReadBounded(const std::string& path, std::string& bytes, int& err) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat info {};
    bool readable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kReadCap;
    if (readable) {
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
    err = 0;
    return readable;
}

// ---------------------------------------------------------------------------------------------
// Journals set aside

const char* AsideStem(JournalAside aside) {
    return aside == JournalAside::kDeclined ? ".tracelog-journal.declined"
                                            : ".tracelog-journal.bad";
}

// The journals set aside of one kind, by number: the unnumbered name of earlier versions is
// number 0, the oldest.
std::map<long, std::string> JournalsAside(JournalAside aside) {
    std::map<long, std::string> found;
    const std::string stem = AsideStem(aside);
    DIR* dir = opendir(".");
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == stem) {
            found[0] = name;
            continue;
        }
        if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 ||
            name[stem.size()] != '.')
            continue;
        const std::string digits = name.substr(stem.size() + 1);
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits[0] == '0')
            continue;
        found[std::stol(digits)] = name;
    }
    closedir(dir);
    return found;
}

// The oldest declined journals go while more than the cap are kept or they hold more than the
// cap of bytes in all; the newest always stays.
void PruneDeclinedJournals() {
    std::map<long, std::string> declined = JournalsAside(JournalAside::kDeclined);
    long total = 0;
    std::map<long, long> sizes;
    for (const auto& [number, name] : declined) {
        struct stat info {};
        sizes[number] = lstat(name.c_str(), &info) == 0 ? long(info.st_size) : 0;
        total += sizes[number];
    }
    while (declined.size() > 1 &&
           (int(declined.size()) > kDeclinedJournalsKept || total > kDeclinedJournalBytes)) {
        const auto oldest = declined.begin();
        const char* why = int(declined.size()) > kDeclinedJournalsKept
                              ? "more than 10 were kept"
                              : "together they passed 10 MiB";
        if (unlink(oldest->second.c_str()) == 0)
            std::fprintf(stderr, "tracelog: removed the oldest declined journal, %s: %s\n",
                         oldest->second.c_str(), why);
        total -= sizes[oldest->first];
        declined.erase(oldest);
    }
}

} // namespace

Journal::~Journal() {
    ForgetOpen(*this);
    if (fd >= 0) close(fd);
}

void OpenJournal(Journal& journal, const std::string& path, const LiveRecording& live,
                 int16_t timePerPage, const SampleTimes& times) {
    CloseJournal(journal);
    journal.path = path;
    journal.written = journal.synced = 0;
    journal.sequence = 0;
    journal.failed = false;
    const uint64_t seed[2] = {uint64_t(getpid()), uint64_t(SteadyNow() * 1e9)};
    journal.id = Fnv(seed, sizeof seed);
    // A journal still there is that of an earlier recording of this run whose end failed: kept
    // for the user, never offered.
    struct stat info {};
    if (path == kJournalPath && lstat(path.c_str(), &info) == 0)
        SetJournalAside(JournalAside::kBad);
    journal.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (journal.fd < 0) return GiveUp(journal, errno);
    gRecorder.openJournalFd = journal.fd;
    // Both copies at once: the first header the file ever has is whole or absent.
    std::string values = HeaderValues(journal, live, timePerPage, times);
    std::string first = values, second = values;
    Put(first, kSequenceAt, uint32_t(2));
    Put(first, kCheckAt, Fnv(first.data(), kCheckAt));
    Put(second, kSequenceAt, uint32_t(1));
    Put(second, kCheckAt, Fnv(second.data(), kCheckAt));
    if (!WriteAt(journal.fd, first + second, 0)) return GiveUp(journal, errno);
    journal.sequence = 2;
    journal.header = values;
    Sync(journal);
    // The journal's name must last as its samples do: without this, a power cut could keep
    // every synced sample in a file that no name leads to.
    if (journal.fd >= 0)
        if (const int err = SyncFolderOf(path); err != 0) GiveUp(journal, err);
}

void UpdateJournal(Journal& journal, const LiveRecording& live, int16_t timePerPage,
                   const SampleBuffer& samples, const SampleTimes& times) {
    if (journal.fd < 0) return;
    const std::string values = HeaderValues(journal, live, timePerPage, times);
    if (values != journal.header && !WriteHeader(journal, values)) return GiveUp(journal, errno);
    std::string records;
    for (int slot = journal.written + 1; slot < live.sampleEnd; ++slot) {
        uint32_t bits = 0;
        std::memcpy(&bits, &samples[slot], sizeof bits);
        const int64_t offset = times.offsetMillis[size_t(slot)];
        std::string record(kJournalRecordBytes, '\0');
        Put(record, kBitsAt, bits);
        Put(record, kOffsetAt, offset);
        Put(record, kRecordCheckAt, RecordCheck(journal.id, slot, bits, offset));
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
    // The header then says that every record is on the disk, so that a damaged one among them
    // costs only itself.
    std::string values = journal.header;
    if (journal.fd >= 0 && !values.empty()) {
        Put(values, kSyncedAt, uint32_t(journal.synced));
        if (values != journal.header) {
            if (WriteHeader(journal, values))
                Sync(journal);
            else
                GiveUp(journal, errno);
        }
    }
    ForgetOpen(journal);
    if (journal.fd >= 0) close(journal.fd);
    journal.fd = -1;
}

void SyncOpenJournal() {
    if (gRecorder.openJournalFd >= 0) fdatasync(gRecorder.openJournalFd);
}

void NoteSaveInJournal(int16_t fileNumber, uint32_t check) {
    const int fd = open(kJournalPath, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return; // no journal (it could not be made): nothing to note
    std::string bytes(2 * kSlotBytes, '\0');
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t got = regular ? pread(fd, bytes.data(), bytes.size(), 0) : -1;
    bytes.resize(got > 0 ? size_t(got) : 0);
    std::string header;
    int version = 0;
    if (NewestHeader(bytes, header, version) && version == 2) {
        Put(header, kSavedFileAt, fileNumber);
        Put(header, kSavedCheckAt, check);
        if (!WriteHeaderCopy(fd, header, Get<uint32_t>(header, kSequenceAt) + 1) ||
            fdatasync(fd) != 0)
            std::fprintf(stderr, "tracelog: %s: %s; the save is not noted in it\n", kJournalPath,
                         std::strerror(errno));
    }
    close(fd);
}

void RemoveJournal() {
    std::remove(kJournalPath);
}

std::string SetJournalAside(JournalAside aside) {
    const std::map<long, std::string> taken = JournalsAside(aside);
    long number = taken.empty() ? 1 : taken.rbegin()->first + 1;
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
        const std::string name = std::string(AsideStem(aside)) + "." + std::to_string(number);
        if (RenameWithoutReplacing(kJournalPath, name)) {
            if (aside == JournalAside::kDeclined) PruneDeclinedJournals();
            return name;
        }
        if (errno == ENOENT) return "";
        if (errno != EEXIST) break;
    }
    std::fprintf(stderr, "tracelog: cannot set %s aside: %s\n", kJournalPath, std::strerror(errno));
    return "";
}

JournalContents ReadJournal(const std::string& path, LiveRecording& live, int16_t& timePerPage,
                            SampleBuffer& samples, SampleTimes& times, JournalFindings& findings) {
    std::string bytes;
    int err = 0;
    if (!ReadBounded(path, bytes, err))
        return err == ENOENT ? JournalContents::kNone : JournalContents::kDamaged;
    return ReadJournalBytes(bytes, live, timePerPage, samples, times, findings);
}

JournalContents ReadJournalBytes(const std::string& bytes, LiveRecording& live,
                                 int16_t& timePerPage, SampleBuffer& samples, SampleTimes& times,
                                 JournalFindings& findings) {
    if (bytes.empty()) return JournalContents::kEmpty;
    std::string header;
    int version = 0;
    if (!NewestHeader(bytes, header, version)) return JournalContents::kDamaged;

    const uint32_t id = Get<uint32_t>(header, kIdAt);
    const long recordBytes = version == 2 ? kJournalRecordBytes : kFirstRecordBytes;
    const long synced = version == 2 ? long(Get<uint32_t>(header, kSyncedAt)) : 0;
    findings = {};
    int held = 0;
    bool anyRecord = false; // a whole record that holds anything at all
    for (long slot = 1, at = kJournalHeaderBytes;
         at + recordBytes <= long(bytes.size()) && slot < kSampleSlots; ++slot, at += recordBytes) {
        const std::string record = bytes.substr(size_t(at), size_t(recordBytes));
        anyRecord |= record.find_first_not_of('\0') != std::string::npos;
        const uint32_t bits = Get<uint32_t>(record, kBitsAt);
        const int64_t offset = version == 2 ? Get<int64_t>(record, kOffsetAt) : 0;
        const bool whole = version == 2 ? Get<uint32_t>(record, kRecordCheckAt) ==
                                              RecordCheck(id, int(slot), bits, offset)
                                        : Get<uint32_t>(record, kFirstRecordCheckAt) ==
                                              FirstRecordCheck(id, int(slot), bits);
        if (!whole) {
            if (slot > synced) break; // the last second's, cut by the end
            ++findings.skipped;       // damaged where the disk held it whole
            continue;
        }
        ++held;
        std::memcpy(&samples[size_t(held)], &bits, sizeof bits);
        times.offsetMillis[size_t(held)] = offset;
    }
    if (held == 0) return anyRecord ? JournalContents::kDamaged : JournalContents::kEmpty;

    timePerPage = Get<int16_t>(header, kTimePerPageAt);
    live.sampleEnd = int16_t(held + 1);
    live.fullScale = Get<float>(header, kFullScaleAt);
    live.previousFullScale = Get<float>(header, kPreviousFullScaleAt);
    live.maxValue = Get<float>(header, kMaxValueAt);
    live.unitFactor = Get<double>(header, kUnitFactorAt);
    live.previousUnitFactor = Get<double>(header, kPreviousUnitFactorAt);
    GetText(header, kUnitTextAt, live.unitText);
    GetText(header, kPreviousUnitTextAt, live.previousUnitText);
    times.startUtcMillis = version == 2 ? Get<int64_t>(header, kStartUtcAt) : kTimeUnknown;
    if (version == 2) {
        findings.savedFile = Get<int16_t>(header, kSavedFileAt);
        findings.savedCheck = Get<uint32_t>(header, kSavedCheckAt);
    }
    return JournalContents::kRecording;
}
