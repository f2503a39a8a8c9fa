// The ring handshake: posting into records that are empty, the full ring,
// the wrap, indices written by someone else, withdrawing and taking a
// record, and reading results back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/command_ring.h"

namespace {

// A block after the engine's first drain: every record empty.
std::unique_ptr<cQueueBlock> DrainedBlock() {
    auto block = std::make_unique<cQueueBlock>();
    InitQueueBlock(block.get(), 1234);
    for (cCommandRecord& record : block->records) StoreCategory(&record, COMMAND_EMPTY);
    return block;
}

cCommandRecord MakeRecord(uint8_t category, const char* name, float a0 = 0.0f) {
    cCommandRecord record = {};
    record.category = category;
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.args[0] = a0;
    for (int i = 1; i < COMMAND_ARGS; ++i) record.args[i] = a0 + static_cast<float>(i);
    return record;
}

// What the engine does with the record at readIndex.
void ExecuteOne(cQueueBlock* block, float result) {
    const uint32_t index = LoadQueueWord(&block->readIndex);
    block->records[index].args[0] = result;
    StoreQueueWord(&block->readIndex, (index + 1) % COMMAND_RECORDS);
    StoreCategory(&block->records[index], COMMAND_EMPTY);
}

}  // namespace

TEST(CommandRing, InitWritesMagicOwnerAndZeroes) {
    cQueueBlock block;
    std::memset(&block, 0xAB, sizeof block);
    InitQueueBlock(&block, 4242);
    EXPECT_EQ(std::memcmp(block.magic, "VQ01", 4), 0);
    EXPECT_EQ(block.ownerPid, 4242u);
    EXPECT_EQ(block.enabled, 1u);
    EXPECT_EQ(block.readIndex, 0u);
    EXPECT_EQ(block.writeIndex, 0u);
    EXPECT_EQ(block.drains, 0u);
    const cCommandRecord zero = {};
    for (const cCommandRecord& record : block.records) {
        EXPECT_EQ(std::memcmp(&record, &zero, sizeof zero), 0);
    }
}

TEST(CommandRing, PostCopiesTheRecordAndAdvances) {
    auto block = DrainedBlock();
    const cCommandRecord record = MakeRecord(52, "cLight", -1.0f);
    ASSERT_EQ(PostRecord(block.get(), &record), 0);
    EXPECT_EQ(std::memcmp(&block->records[0], &record, sizeof record), 0);
    EXPECT_EQ(block->writeIndex, 1u);
    float result = 7.0f;
    EXPECT_EQ(RecordDone(block.get(), 0, &result), 0);
    EXPECT_EQ(result, 7.0f);  // untouched while pending
    ExecuteOne(block.get(), 3.0f);
    ASSERT_EQ(RecordDone(block.get(), 0, &result), 1);
    EXPECT_EQ(result, 3.0f);
    EXPECT_EQ(RecordDone(block.get(), 0, nullptr), 1);
}

TEST(CommandRing, AFreshBlockWaitsForTheFirstDrain) {
    // Zero-filled records are category 0: pending until the engine consumes them.
    cQueueBlock block;
    InitQueueBlock(&block, 1);
    const cCommandRecord record = MakeRecord(0, "fps");
    EXPECT_EQ(PostRecord(&block, &record), -1);
    EXPECT_EQ(block.writeIndex, 0u);
    EXPECT_EQ(RecordDone(&block, 0, nullptr), 0);
}

TEST(CommandRing, FullRingRefusesAndWrapsWhenDrained) {
    auto block = DrainedBlock();
    for (int i = 0; i < COMMAND_RECORDS; ++i) {
        const cCommandRecord record = MakeRecord(1, "move", static_cast<float>(i));
        ASSERT_EQ(PostRecord(block.get(), &record), i);
    }
    EXPECT_EQ(block->writeIndex, 0u);
    const cCommandRecord extra = MakeRecord(1, "extra");
    EXPECT_EQ(PostRecord(block.get(), &extra), -1);
    EXPECT_EQ(block->writeIndex, 0u);
    EXPECT_EQ(block->records[0].args[0], 0.0f);  // the pending record is intact
    EXPECT_STREQ(block->records[0].name, "move");
    // Executing the oldest frees exactly one record: the next at the wrap.
    ExecuteOne(block.get(), -1.0f);
    ASSERT_EQ(PostRecord(block.get(), &extra), 0);
    EXPECT_EQ(PostRecord(block.get(), &extra), -1);
    for (int i = 1; i < COMMAND_RECORDS; ++i) {
        float result = 0.0f;
        EXPECT_EQ(RecordDone(block.get(), i, &result), 0);
        ExecuteOne(block.get(), static_cast<float>(i * 2));
        ASSERT_EQ(RecordDone(block.get(), i, &result), 1);
        EXPECT_EQ(result, static_cast<float>(i * 2));
    }
    EXPECT_EQ(RecordDone(block.get(), 0, nullptr), 0);  // "extra" still pending
}

TEST(CommandRing, CategoryNinetyNineIsRefused) {
    auto block = DrainedBlock();
    const cCommandRecord record = MakeRecord(COMMAND_EMPTY, "fps");
    EXPECT_EQ(PostRecord(block.get(), &record), -1);
    EXPECT_EQ(block->writeIndex, 0u);
    EXPECT_EQ(block->records[0].name[0], '\0');
}

// The engine stops at the first empty record from its read index, so that
// is where a post goes, whatever any program left in writeIndex.
TEST(CommandRing, PostsGoToTheFirstEmptyRecordFromTheReadIndex) {
    const struct {
        uint32_t readIndex;
        uint32_t writeIndex;
        int pending;  // records already pending from the read index on
        int used;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 57, 0, 0},      // a write index past a gap: the post would wait a lap
        {10, 12, 2, 12},    // agrees with the records
        {10, 10, 2, 12},    // a producer died before advancing it
        {95, 3, 7, 2},      // pending records across the wrap
        {12345, 0, 0, 45},  // any read index is taken modulo 100
        {0xFFFFFFFFu, 9, 1, 96},
    };
    for (const auto& c : cases) {
        auto block = DrainedBlock();
        block->readIndex = c.readIndex;
        block->writeIndex = c.writeIndex;
        for (int i = 0; i < c.pending; ++i) {
            block->records[(c.readIndex % COMMAND_RECORDS + i) % COMMAND_RECORDS].category = 1;
        }
        const cCommandRecord record = MakeRecord(3, "wave");
        ASSERT_EQ(PostRecord(block.get(), &record), c.used) << c.readIndex << " " << c.writeIndex;
        EXPECT_EQ(block->records[c.used].category, 3);
        EXPECT_EQ(block->writeIndex, static_cast<uint32_t>((c.used + 1) % COMMAND_RECORDS));
    }
}

// A record behind a gap (a bad write index before this fix) runs as soon
// as the gap is filled, not a lap later.
TEST(CommandRing, AGapIsFilledBeforeAnythingElse) {
    auto block = DrainedBlock();
    const cCommandRecord stranded = MakeRecord(1, "stranded");
    block->records[2] = stranded;  // posted past two empty records
    block->writeIndex = 3;
    const cCommandRecord next = MakeRecord(1, "next");
    ASSERT_EQ(PostRecord(block.get(), &next), 0);
    ASSERT_EQ(PostRecord(block.get(), &next), 1);
    ASSERT_EQ(PostRecord(block.get(), &next), 3);
    for (int i = 0; i < 4; ++i) ExecuteOne(block.get(), static_cast<float>(i));
    EXPECT_EQ(RecordDone(block.get(), 2, nullptr), 1);
    EXPECT_EQ(block->readIndex, 4u);
}

// A producer that gives up withdraws its record unless the engine has
// taken it or finished it; the engine takes only what is still as it read.
TEST(CommandRing, WithdrawAndTakeExcludeEachOther) {
    auto block = DrainedBlock();
    const cCommandRecord record = MakeRecord(52, "cLight", -1.0f);
    const int first = PostRecord(block.get(), &record);
    const int second = PostRecord(block.get(), &record);
    const int third = PostRecord(block.get(), &record);
    ASSERT_EQ(third, 2);
    EXPECT_EQ(WithdrawRecord(block.get(), first, 51), 0);  // not the category posted
    ASSERT_EQ(WithdrawRecord(block.get(), first, 52), 1);
    EXPECT_EQ(block->records[first].category, COMMAND_WITHDRAWN);
    EXPECT_EQ(TakeRecord(&block->records[first], 52), 0);  // the engine read it before
    EXPECT_EQ(TakeRecord(&block->records[first], COMMAND_WITHDRAWN), 1);

    ASSERT_EQ(TakeRecord(&block->records[second], 52), 1);
    EXPECT_EQ(block->records[second].category, COMMAND_TAKEN);
    EXPECT_EQ(WithdrawRecord(block.get(), second, 52), 0);  // running: too late
    EXPECT_EQ(block->records[second].category, COMMAND_TAKEN);

    StoreCategory(&block->records[third], COMMAND_EMPTY);  // done
    EXPECT_EQ(WithdrawRecord(block.get(), third, 52), 0);
    EXPECT_EQ(block->records[third].category, COMMAND_EMPTY);
    EXPECT_EQ(TakeRecord(&block->records[third], COMMAND_EMPTY), 0);
    for (int index : {-1, COMMAND_RECORDS, 1 << 30}) {
        EXPECT_EQ(WithdrawRecord(block.get(), index, 52), 0) << index;
    }
}

TEST(CommandRing, PostedNamesAreTerminated) {
    auto block = DrainedBlock();
    cCommandRecord record = MakeRecord(1, "");
    std::memset(record.name, 'x', sizeof record.name);  // no terminator at all
    ASSERT_EQ(PostRecord(block.get(), &record), 0);
    EXPECT_EQ(block->records[0].name[COMMAND_NAME_BYTES - 1], '\0');
    EXPECT_EQ(std::strlen(block->records[0].name), size_t(COMMAND_NAME_BYTES - 1));
    char name[COMMAND_NAME_BYTES + 1];
    CopyCommandName(&record, name);  // the engine's reading of the unterminated original
    EXPECT_EQ(std::strlen(name), size_t(COMMAND_NAME_BYTES));
}

TEST(CommandRing, RecordDoneGuardsItsIndex) {
    auto block = DrainedBlock();
    float result = 5.0f;
    for (int index : {-1, COMMAND_RECORDS, 1 << 30, -(1 << 30)}) {
        EXPECT_EQ(RecordDone(block.get(), index, &result), 0) << index;
    }
    EXPECT_EQ(result, 5.0f);
}

namespace {

// Producers with claims, on a clock and a set of live processes of the
// test's own.
uint64_t gClaimNow = 1000000;
uint32_t gLivePids[4] = {};

uint64_t ClaimNow() { return gClaimNow; }

int PidAlive(uint32_t pid) {
    for (uint32_t live : gLivePids) {
        if (live != 0 && live == pid) return 1;
    }
    return 0;
}

cProducer TestProducer(uint32_t pid) {
    cProducer producer;
    producer.pid = pid;
    producer.nextTicket = 7;
    producer.alive = PidAlive;
    producer.nowMs = ClaimNow;
    return producer;
}

// The holder posts count records from record 0, claimed; the engine answers
// them and the ring turns until record 0 is where posting looks next.
void HoldAnswered(cQueueBlock* block, cProducer* holder, int count) {
    const cCommandRecord record = MakeRecord(1, "x");
    uint32_t ticket = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(PostRecord(block, &record, holder, &ticket), i);
        ExecuteOne(block, 1.0f);
    }
    StoreQueueWord(&block->readIndex, 0);
}

}  // namespace

// A claimed record the engine has answered reads empty until its holder
// reads the answer; no other producer posts into it, nor past it, however
// the ring has turned.
TEST(CommandRing, AClaimKeepsAnsweredRecordsForTheirHolder) {
    auto block = DrainedBlock();
    gLivePids[0] = 11;
    gLivePids[1] = 22;
    cProducer a = TestProducer(11);
    cProducer b = TestProducer(22);
    const cCommandRecord mine = MakeRecord(1, "mine", 1.0f);
    const cCommandRecord theirs = MakeRecord(1, "theirs", 2.0f);
    uint32_t ticket = 0;
    ASSERT_EQ(PostRecord(block.get(), &mine, &a, &ticket), 0);
    EXPECT_EQ(ticket, 7u);
    EXPECT_TRUE(ClaimHeld(block.get(), 0, 11, 7));
    ExecuteOne(block.get(), 5.0f);  // answered, unread
    // B fills the rest of the ring; the engine runs all of it but record 0
    // is met again, answered and held.
    uint32_t other = 0;
    for (int i = 1; i < COMMAND_RECORDS; ++i) {
        ASSERT_EQ(PostRecord(block.get(), &theirs, &b, &other), i);
        ExecuteOne(block.get(), 9.0f);
        ASSERT_TRUE(ReleaseClaim(block.get(), i, 22, other));
    }
    EXPECT_EQ(PostRecord(block.get(), &theirs, &b, &other), -1);
    EXPECT_EQ(block->claims[0].since, gClaimNow);  // the first look starts the wait
    float result = 0.0f;
    ASSERT_TRUE(RecordDone(block.get(), 0, &result));
    EXPECT_EQ(result, 5.0f);
    EXPECT_FALSE(ReleaseClaim(block.get(), 0, 11, 8));  // another claim of the same process
    EXPECT_FALSE(ReleaseClaim(block.get(), 0, 22, 7));
    ASSERT_TRUE(ReleaseClaim(block.get(), 0, 11, 7));
    const cCommandClaim free = {};
    EXPECT_EQ(std::memcmp(&block->claims[0], &free, sizeof free), 0);
    EXPECT_EQ(PostRecord(block.get(), &theirs, &b, &other), 0);
    gLivePids[0] = gLivePids[1] = 0;
}

// A held empty record is taken back when its holder has gone, at once, or
// when it has left the answer unread CLAIM_TAKE_BACK_MS since another first
// needed it; the holder then finds its claim gone.
TEST(CommandRing, ClaimsOfGoneOrHungHoldersAreTakenBack) {
    const struct {
        bool holderAlive;
        uint64_t waited;  // ms since the first look, 0: this is the first look
        bool taken;
    } cases[] = {
        {false, 0, true},
        {true, 0, false},
        {true, CLAIM_TAKE_BACK_MS - 1, false},
        {true, CLAIM_TAKE_BACK_MS, true},
    };
    for (const auto& c : cases) {
        auto block = DrainedBlock();
        gLivePids[0] = c.holderAlive ? 33 : 0;
        gLivePids[1] = 44;
        cProducer holder = TestProducer(33);
        cProducer poster = TestProducer(44);
        poster.nextTicket = 100;
        const cCommandRecord record = MakeRecord(1, "x");
        HoldAnswered(block.get(), &holder, 1);
        if (c.waited > 0) {
            uint32_t ticket = 0;
            ASSERT_EQ(PostRecord(block.get(), &record, &poster, &ticket), -1);
            gClaimNow += c.waited;
        }
        uint32_t ticket = 0;
        const int index = PostRecord(block.get(), &record, &poster, &ticket);
        EXPECT_EQ(index, c.taken ? 0 : -1) << c.holderAlive << " " << c.waited;
        EXPECT_EQ(ReleaseClaim(block.get(), 0, 33, 7), c.taken ? 0 : 1);
        if (c.taken) {
            EXPECT_TRUE(ClaimHeld(block.get(), 0, 44, ticket));
            EXPECT_EQ(block->claims[0].since, 0u);
        }
    }
    // A clock set back starts the wait again, rather than holding the
    // record for as long as it went back.
    auto block = DrainedBlock();
    gLivePids[0] = 33;
    cProducer holder = TestProducer(33);
    cProducer poster = TestProducer(44);
    const cCommandRecord record = MakeRecord(1, "x");
    uint32_t ticket = 0;
    HoldAnswered(block.get(), &holder, 1);
    EXPECT_EQ(PostRecord(block.get(), &record, &poster, &ticket), -1);
    gClaimNow -= 500000;  // set back: since lies ahead
    EXPECT_EQ(PostRecord(block.get(), &record, &poster, &ticket), -1);
    EXPECT_EQ(block->claims[0].since, gClaimNow);
    gClaimNow += CLAIM_TAKE_BACK_MS;
    EXPECT_EQ(PostRecord(block.get(), &record, &poster, &ticket), 0);

    // Every answer a hung holder leaves unread waits from the first look,
    // so they all come back together, not 3 s one after another.
    block = DrainedBlock();
    HoldAnswered(block.get(), &holder, 3);
    EXPECT_EQ(PostRecord(block.get(), &record, &poster, &ticket), -1);
    gClaimNow += CLAIM_TAKE_BACK_MS;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PostRecord(block.get(), &record, &poster, &ticket), i);
    gLivePids[0] = gLivePids[1] = 0;
}

// A producer that reads its answers as the drain makes them posts without
// claiming, and clears what a gone holder left.
TEST(CommandRing, PostingWithoutAClaimLeavesTheRecordFree) {
    auto block = DrainedBlock();
    cProducer gone = TestProducer(55);
    const cCommandRecord record = MakeRecord(1, "x");
    HoldAnswered(block.get(), &gone, 1);
    EXPECT_EQ(PostRecord(block.get(), &record), -1);  // no producer: nothing taken back
    cProducer engine = TestProducer(66);
    ASSERT_EQ(PostRecord(block.get(), &record, &engine), 0);
    EXPECT_EQ(block->claims[0].pid, 0u);
    EXPECT_EQ(engine.nextTicket, 7u);
}

// The queue stopped on a record: its holder skips it at once; anyone else
// only once the holder has gone or CLAIM_TAKE_BACK_MS have passed (a record
// without a claim counts from the first look). Skipped, it is withdrawn
// and the queue enabled.
TEST(CommandRing, AStuckRecordIsSkippedByItsHolderOrOnceAbandoned) {
    const struct {
        uint32_t holder;  // 0: posted without a claim
        bool alive;
        uint64_t waited;
        bool abandoned;
    } cases[] = {
        {77, false, 0, true},
        {77, true, 0, false},
        {77, true, CLAIM_TAKE_BACK_MS, true},
        {0, false, 0, false},
        {0, false, CLAIM_TAKE_BACK_MS - 1, false},
        {0, false, CLAIM_TAKE_BACK_MS, true},
    };
    cProducer other = TestProducer(88);
    for (const auto& c : cases) {
        auto block = DrainedBlock();
        gLivePids[0] = c.alive ? c.holder : 0;
        cProducer holder = TestProducer(c.holder);
        const cCommandRecord record = MakeRecord(50, "nosuchmodel");
        uint32_t ticket = 0;
        ASSERT_EQ(PostRecord(block.get(), &record, &holder, c.holder ? &ticket : nullptr), 0);
        EXPECT_EQ(StuckRecord(block.get()), -1);  // pending, but the queue runs
        StoreQueueWord(&block->enabled, 0);       // the engine stopped on it
        ASSERT_EQ(StuckRecord(block.get()), 0);
        if (c.waited > 0) {
            ASSERT_EQ(StuckRecordAbandoned(block.get(), 0, &other), 0);
            gClaimNow += c.waited;
        }
        EXPECT_EQ(StuckRecordAbandoned(block.get(), 0, &other), c.abandoned ? 1 : 0)
            << c.holder << " " << c.alive << " " << c.waited;
    }
    auto block = DrainedBlock();
    const cCommandRecord record = MakeRecord(50, "nosuchmodel");
    ASSERT_EQ(PostRecord(block.get(), &record), 0);
    StoreQueueWord(&block->enabled, 0);
    EXPECT_EQ(SkipStuckRecord(block.get(), 0, 51), 0);  // not the category posted
    EXPECT_EQ(SkipStuckRecord(block.get(), 1, 50), 0);  // not the stuck record
    ASSERT_EQ(SkipStuckRecord(block.get(), 0, 50), 1);
    EXPECT_EQ(block->records[0].category, COMMAND_WITHDRAWN);
    EXPECT_EQ(block->enabled, 1u);
    EXPECT_EQ(StuckRecord(block.get()), -1);
    EXPECT_EQ(SkipStuckRecord(block.get(), 0, COMMAND_WITHDRAWN), 0);  // running again
    gLivePids[0] = 0;
}
