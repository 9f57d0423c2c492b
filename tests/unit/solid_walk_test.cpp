// The one-pass walk: choices, statuses, stopping, and the entries it
// delivers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/entry_reader.h"
#include "archive/solid_walk.h"
#include "support/archive_builder.h"
#include "support/archive_fixture.h"
#include "support/bit_writer.h"
#include "support/sample_archive.h"

using namespace testsupport;

namespace {

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Delivery {
    std::string name;
    int index;
    EntryStatus status;
    Bytes data;
    bool dataNull;
};

// Chooses by a list of choices (Extract for entries past its end) and
// records what it is given.
class ScriptedVisitor : public EntryVisitor {
public:
    explicit ScriptedVisitor(std::vector<EntryChoice> script, int stopDeliveringAt = -1)
        : script_(std::move(script)), stopAt_(stopDeliveringAt)
    {}
    EntryChoice choose(const WalkedEntry& entry) override
    {
        chosen.push_back(entry.name);
        directories.push_back(entry.isDirectory());
        const std::size_t i = static_cast<std::size_t>(entry.index);
        return i < script_.size() ? script_[i] : EntryChoice::Extract;
    }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        deliveries.push_back({entry.name, entry.index, status,
                              data ? Bytes(data, data + size) : Bytes{}, data == nullptr});
        return entry.index != stopAt_;
    }
    std::vector<std::string> chosen;
    std::vector<bool> directories;
    std::vector<Delivery> deliveries;

private:
    std::vector<EntryChoice> script_;
    int stopAt_;
};

class SolidWalkTest : public ArchiveFixture {
protected:
    WalkResult walk(const Bytes& archive, ScriptedVisitor& visitor)
    {
        return walkArchive(load(archive), nullptr, visitor);
    }
};

Bytes threePacked(bool solid)
{
    // "one" resets; "two" and "three" continue it with matches into it.
    Rar20Writer w;
    // Length slot 2 (272): 5 bytes; distances 11 and 3.
    w.lzTables(
        uniformLengths(kLzTableSize, {'o', 'n', 'e', 't', 'w', 'h', 'r', 272,
                                      298 + distanceSlot(11).slot, 298 + distanceSlot(3).slot}));
    w.literals(text("onetwothree"));
    Bytes p1 = w.finishEntry();
    w.match(5, 11);  // "onetw"
    Bytes p2 = w.finishEntry();
    w.match(5, 3);  // window "onetwothreeonetw": from position 13, "etw" and again "et"
    Bytes p3 = w.finishEntry();
    ArchiveBuilder b;
    b.setSolid(solid).directory("d").packedFile("one", p1, text("onetwothree"));
    b.packedFile("two", p2, text("onetw"), flags::kSolid);
    b.packedFile("three", p3, text("etwet"), flags::kSolid);
    return b.bytes();
}

TEST_F(SolidWalkTest, DeliversEveryChosenEntryInOrder)
{
    ScriptedVisitor v(
        {EntryChoice::Skip, EntryChoice::Skip, EntryChoice::Extract, EntryChoice::Skip});
    EXPECT_EQ(walk(threePacked(true), v), WalkResult::Completed);
    EXPECT_EQ(v.chosen, (std::vector<std::string>{"d", "one", "two", "three"}));
    EXPECT_EQ(v.directories, (std::vector<bool>{true, false, false, false}));
    ASSERT_EQ(v.deliveries.size(), 1u);
    // Skipped in a solid archive, "one" was still decoded for "two".
    EXPECT_EQ(v.deliveries[0].name, "two");
    EXPECT_EQ(v.deliveries[0].index, 2);
    EXPECT_EQ(v.deliveries[0].status, EntryStatus::Ok);
    EXPECT_EQ(v.deliveries[0].data, text("onetw"));
}

TEST_F(SolidWalkTest, StopBeforeAnEntryOrAfterADelivery)
{
    ScriptedVisitor stopChoice({EntryChoice::Extract, EntryChoice::Extract, EntryChoice::Stop});
    EXPECT_EQ(walk(threePacked(true), stopChoice), WalkResult::Stopped);
    EXPECT_EQ(stopChoice.chosen.size(), 3u);
    EXPECT_EQ(stopChoice.deliveries.size(), 2u);

    ScriptedVisitor stopDeliver({}, 1);
    EXPECT_EQ(walk(threePacked(true), stopDeliver), WalkResult::Stopped);
    EXPECT_EQ(stopDeliver.chosen.size(), 2u);
    ASSERT_EQ(stopDeliver.deliveries.size(), 2u);
    EXPECT_EQ(stopDeliver.deliveries[1].data, text("onetwothree"));
}

TEST_F(SolidWalkTest, StatusesOfBadEntries)
{
    // A CRC mismatch fails only its entry. An entry of version 29 fails,
    // and in a solid archive every later entry is unreachable; in a
    // non-solid one the later entries stand.
    for (bool solid : {true, false}) {
        FileHeaderFields badCrc;
        badCrc.name = "badcrc";
        badCrc.packSize = badCrc.unpSize = 2;
        badCrc.fileCrc = crc32(text("xx"));
        FileHeaderFields newer;
        newer.name = "newer";
        newer.unpVer = 29;
        ArchiveBuilder b;
        b.setSolid(solid)
            .storedFile("ok", "ok")
            .file(badCrc, text("yy"))
            .storedFile("still", "fine", flags::kSolid)
            .file(newer)
            .storedFile("after", "after", flags::kSolid);
        ScriptedVisitor v({});
        EXPECT_EQ(walk(b.bytes(), v), WalkResult::Completed);
        ASSERT_EQ(v.deliveries.size(), 5u);
        const EntryStatus expected[] = {EntryStatus::Ok, EntryStatus::BadData, EntryStatus::Ok,
                                        EntryStatus::UnsupportedVersion,
                                        solid ? EntryStatus::Unreachable : EntryStatus::Ok};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(v.deliveries[i].status, expected[i]) << (solid ? "solid " : "") << i;
            EXPECT_EQ(v.deliveries[i].dataNull, expected[i] != EntryStatus::Ok) << i;
        }
        EXPECT_EQ(v.deliveries[4].data, solid ? Bytes{} : text("after"));
    }
}

TEST_F(SolidWalkTest, NotAnArchive)
{
    ScriptedVisitor v({});
    EXPECT_EQ(walk(text("Rar!\x1a\x07"), v), WalkResult::NotAnArchive);
    EXPECT_TRUE(v.chosen.empty());
}

TEST_F(SolidWalkTest, TheSampleArchiveInOnePass)
{
    ScriptedVisitor v({});
    EXPECT_EQ(walk(sampleArchive(), v), WalkResult::Completed);
    const std::vector<SampleEntry> entries = sampleEntries();
    ASSERT_EQ(v.deliveries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(v.deliveries[i].name, entries[i].name);
        EXPECT_EQ(v.deliveries[i].status, EntryStatus::Ok) << entries[i].name;
        EXPECT_EQ(v.deliveries[i].data, entries[i].data) << entries[i].name;
        EXPECT_EQ(v.directories[i], entries[i].directory);
    }
}

TEST_F(SolidWalkTest, ANonSolidArchiveWalkedWhole)
{
    ScriptedVisitor v({});
    EXPECT_EQ(walk(threePacked(false), v), WalkResult::Completed);
    ASSERT_EQ(v.deliveries.size(), 4u);
    EXPECT_EQ(v.deliveries[1].data, text("onetwothree"));
    // Without the solid archive flag every entry starts from a fresh
    // decoder, so the entries marked as continuing have nothing to build on.
    EXPECT_EQ(v.deliveries[2].status, EntryStatus::BadData);
    EXPECT_EQ(v.deliveries[3].status, EntryStatus::BadData);
}

}  // namespace

// Keeps the buffers of the entries it is told to, and records for every
// delivery whether the bytes past the entry, up to the next multiple of
// 16, are zero (allocateOutput's promise).
class KeepingVisitor : public ScriptedVisitor {
public:
    explicit KeepingVisitor(std::vector<int> keep) : ScriptedVisitor({}), keep_(std::move(keep)) {}
    ~KeepingVisitor() override
    {
        for (std::uint8_t* buffer : kept)
            releaseOutput(buffer);
    }
    bool deliver(const WalkedEntry& entry, EntryStatus status, const std::uint8_t* data,
                 std::uint32_t size) override
    {
        bool zero = true;
        for (std::uint32_t i = size; data != nullptr && i % 16 != 0; ++i)
            zero = zero && data[i] == 0;
        tailsZero.push_back(zero);
        return ScriptedVisitor::deliver(entry, status, data, size);
    }
    bool keepOutput(std::uint8_t* buffer) override
    {
        const int index = static_cast<int>(tailsZero.size()) - 1;
        if (std::find(keep_.begin(), keep_.end(), index) == keep_.end())
            return false;
        kept.push_back(buffer);
        return true;
    }
    std::vector<std::uint8_t*> kept;
    std::vector<bool> tailsZero;

private:
    std::vector<int> keep_;
};

TEST_F(SolidWalkTest, OutputBuffersHandedOnFromEntryToEntry)
{
    // Large and small entries in turn, so that a small one may get the
    // buffer a large one gave back; a damaged entry between them, and a
    // kept buffer that no later entry may write into.
    const Bytes large(70000, 'L');
    const Bytes larger(90001, 'M');
    FileHeaderFields damaged;
    damaged.name = "damaged";
    damaged.packSize = damaged.unpSize = 40000;
    damaged.fileCrc = crc32(Bytes(40000, 'x'));
    ArchiveBuilder b;
    b.storedFile("large", large)
        .storedFile("small", "abc")
        .storedFile("kept", larger)
        .file(damaged, Bytes(40000, 'y'))
        .storedFile("after", "defghij")
        .storedFile("large again", large);
    KeepingVisitor v({2});
    ASSERT_EQ(walk(b.bytes(), v), WalkResult::Completed);
    ASSERT_EQ(v.deliveries.size(), 6u);
    const Bytes expected[] = {large, text("abc"), larger, {}, text("defghij"), large};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v.deliveries[i].data, expected[i]) << i;
        EXPECT_TRUE(v.tailsZero[i]) << i;
    }
    EXPECT_EQ(v.deliveries[3].status, EntryStatus::BadData);
    ASSERT_EQ(v.kept.size(), 1u);
    EXPECT_EQ(Bytes(v.kept[0], v.kept[0] + larger.size()), larger);
}
