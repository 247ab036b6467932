// The fault layer and the power-cut builder on a small writer whose risks are known
// (tests/fault_layer/fault_writer.cpp): what a careless replace can leave, that a careful one
// leaves the old file or the new at every cut, an unnamed file linked to its name, a file whose
// folder was never synced, and the cut itself.
#include "support/power_cut.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

using namespace power_cut;

// Runs the writer as a separate process and works out from its operation log what a power cut
// could leave in its folder. RunWriter gives the folder's image from before the run and the log;
// Replay joins the two into a model, and PowerCut turns the model into one possible image for each
// way to keep. The tests then compare single names in those images with the contents they expect.
// The image has to be taken before the writer starts, since the log is replayed on top of it.
const char kOld[] = "the old contents\n";
// Must stay byte for byte the same as the writer's own kNew, or a good replace counts as damage.
const char kNew[] = "the new contents\n";

// before and log are the two inputs of Replay; dir stays available for reading what the run really
// left.
struct WriterRun {
    std::string dir;
    Image before;
    Log log;
    run_program::Result result;
};

// The writer in a fresh folder that holds F (the old contents), cut before operation cutAt.
WriterRun RunWriter(const std::string& mode, const std::string& name, long cutAt = 0) {
    WriterRun run;
    run.dir = run_program::MakeTempDir("fault-" + mode);
    // The log goes to a second folder, so it does not turn up among the files under test.
    const std::string aside = run_program::MakeTempDir("fault-" + mode + "-log");
    run_program::WriteFile(run.dir + "/F", kOld);
    // Taken once F exists, so that the old contents belong to the starting state and not to the
    // log.
    run.before = TakeImage(run.dir);
    run.result = run_program::Run(run.dir, UnderLayer(run.dir, aside + "/fault.log", {cutAt, 0},
                                                      {TRACELOG_FAULT_WRITER, mode, name}));
    run.log = ReadLog(aside + "/fault.log");
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(run.log.problem, "");
    return run;
}

long LastOperation(const Log& log) {
    // Operations count from 1, so 0 stands for an empty log.
    return log.operations.empty() ? 0 : log.operations.back().number;
}

Content NameIn(const Image& image, const std::string& name) {
    auto entry = image.find(name);
    // A missing name gives an empty Content, which differs from a file of zero bytes.
    return entry == image.end() ? Content() : Content(entry->second.bytes);
}

// The images of every way to keep: synced only, everything, and seeds 1 to seeds.
std::vector<Image> Images(const Model& model, int seeds) {
    // The two fixed images come first, so 16 seeds give 18 images.
    std::vector<Image> images = {PowerCut(model, Keep::kSyncedOnly, 0),
                                 PowerCut(model, Keep::kEverything, 0)};
    for (int seed = 1; seed <= seeds; ++seed)
        images.push_back(PowerCut(model, Keep::kSeeded, uint64_t(seed)));
    return images;
}

TEST(FaultLayer, ACutEndsTheRunJustBeforeItsOperation) {
    const WriterRun whole = RunWriter("careful", "F");
    ASSERT_EQ(whole.result.exitStatus, 0) << whole.result.err;
    ASSERT_GE(LastOperation(whole.log), 5); // create, write, sync, close, rename, folder sync
    const WriterRun cut = RunWriter("careful", "F", 3);
    EXPECT_EQ(cut.result.signal, SIGKILL);
    EXPECT_EQ(cut.log.cutAt, 3);
    // A cut before operation 3 leaves operations 1 and 2; the fatal check also guards the indexing
    // below.
    ASSERT_EQ(cut.log.operations.size(), 2u);
    EXPECT_EQ(cut.log.operations[0].kind, whole.log.operations[0].kind);
    EXPECT_EQ(cut.log.operations[1].kind, whole.log.operations[1].kind);
    EXPECT_EQ(run_program::ReadFile(cut.dir + "/F"), kOld) << "the run never got to its rename";
}

TEST(FaultLayer, ACarelessReplaceCanLeaveTheFileEmptyOrCut) {
    const WriterRun run = RunWriter("careless", "F");
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const Model model = Replay(run.before, run.log);
    EXPECT_EQ(model.problems, std::vector<std::string>{});
    EXPECT_EQ(NameIn(PowerCut(model, Keep::kSyncedOnly, 0), "F"), kOld);
    EXPECT_EQ(NameIn(PowerCut(model, Keep::kEverything, 0), "F"), kNew);
    int damaged = 0;
    for (const Image& image : Images(model, 64)) {
        const Content f = NameIn(image, "F");
        // An absent F counts as damaged too, since an empty Content equals neither text.
        damaged += f != Content(kOld) && f != Content(kNew);
    }
    EXPECT_GT(damaged, 0) << "the rename kept and the data lost";
}

TEST(FaultLayer, ACarefulReplaceLeavesTheOldFileOrTheNewAtEveryCut) {
    const long last = LastOperation(RunWriter("careful", "F").log);
    // The extra round, last + 1, passes 0 and so runs uncut: with last = 6, cuts 1 to 6 log 0 to 5
    // operations and round 7 logs all 6.
    for (long cut = 1; cut <= last + 1; ++cut) {
        SCOPED_TRACE("cut before operation " + std::to_string(cut));
        const WriterRun run = RunWriter("careful", "F", cut <= last ? cut : 0);
        EXPECT_EQ(long(run.log.operations.size()), std::min(cut - 1, last));
        const Model model = Replay(run.before, run.log);
        EXPECT_EQ(model.problems, std::vector<std::string>{});
        for (const Image& image : Images(model, 16)) {
            const Content f = NameIn(image, "F");
            EXPECT_TRUE(f == Content(kOld) || f == Content(kNew)) << (f ? *f : "absent");
        }
        // Only the uncut run is sure to have synced the folder, so only there must the new
        // contents survive with nothing but synced data kept.
        if (cut > last) {
            EXPECT_EQ(NameIn(PowerCut(model, Keep::kSyncedOnly, 0), "F"), kNew);
        }
    }
}

TEST(FaultLayer, AnUnnamedFileLinkedAfterItsSyncIsWholeOrAbsent) {
    const long last = LastOperation(RunWriter("unnamed", "G").log);
    for (long cut = 1; cut <= last + 1; ++cut) {
        SCOPED_TRACE("cut before operation " + std::to_string(cut));
        const WriterRun run = RunWriter("unnamed", "G", cut <= last ? cut : 0);
        EXPECT_EQ(long(run.log.operations.size()), std::min(cut - 1, last));
        const Model model = Replay(run.before, run.log);
        EXPECT_EQ(model.problems, std::vector<std::string>{}) << "the link names its file";
        for (const Image& image : Images(model, 16)) {
            const Content g = NameIn(image, "G");
            // G did not exist before the run, so absence takes the place of the old contents here.
            EXPECT_TRUE(!g || g == Content(kNew)) << (g ? *g : "");
            EXPECT_EQ(NameIn(image, "F"), kOld);
        }
        if (cut > last) {
            EXPECT_EQ(NameIn(PowerCut(model, Keep::kSyncedOnly, 0), "G"), kNew);
        }
    }
}

TEST(FaultLayer, AFileWhoseFolderWasNeverSyncedMayLoseItsNameButNotItsSyncedBytes) {
    const WriterRun run = RunWriter("journal", "J");
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.err;
    const Model model = Replay(run.before, run.log);
    EXPECT_EQ(model.problems, std::vector<std::string>{});
    EXPECT_EQ(NameIn(PowerCut(model, Keep::kSyncedOnly, 0), "J"), std::nullopt);
    std::string written;
    for (int record = 0; record < 8; ++record)
        written += std::string(512, char('a' + record));
    EXPECT_EQ(NameIn(PowerCut(model, Keep::kEverything, 0), "J"), written);
    // The writer syncs after record index 3, so 4 * 512 = 2048 bytes are certain.
    EXPECT_EQ(model.lastSynced.at("J"), written.substr(0, 2048));
    int present = 0, cutShort = 0;
    for (const Image& image : Images(model, 64)) {
        const Content j = NameIn(image, "J");
        // A lost name is allowed, and leaves no bytes to check.
        if (!j) continue;
        ++present;
        EXPECT_EQ(j->substr(0, 2048), written.substr(0, 2048)) << "the synced records";
        cutShort += *j != written;
    }
    // Without this the loop could pass having checked no file at all.
    EXPECT_GT(present, 0);
    EXPECT_GT(cutShort, 0) << "some of the unsynced records lost";
}

} // namespace
