// The ring handshake: posting into records that are empty, the full ring,
// the wrap, indices written by someone else, and reading results back.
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
    StoreCategory(&block->records[index], COMMAND_EMPTY);
    StoreQueueWord(&block->readIndex, (index + 1) % COMMAND_RECORDS);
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

TEST(CommandRing, AnyWriteIndexStaysInsideTheRing) {
    const struct {
        uint32_t writeIndex;
        int used;
    } cases[] = {{99, 99}, {100, 0}, {12345, 45}, {0xFFFFFFFFu, 95}, {0x80000000u, 48}};
    for (const auto& c : cases) {
        auto block = DrainedBlock();
        block->writeIndex = c.writeIndex;
        const cCommandRecord record = MakeRecord(3, "wave");
        ASSERT_EQ(PostRecord(block.get(), &record), c.used) << c.writeIndex;
        EXPECT_EQ(block->records[c.used].category, 3);
        EXPECT_EQ(block->writeIndex, static_cast<uint32_t>((c.used + 1) % COMMAND_RECORDS));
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
