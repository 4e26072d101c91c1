// The byte layout of binary snapshots: golden streams written by hand, the
// encoding of values, ids across snapshots and files, the version check.
#include "snapshot_support.hpp"

namespace snap {
namespace {

using Brelum::Bytes;
using engine::Types;

struct SnapshotFormat : SnapshotTest {};

TEST_F(SnapshotFormat, ZeroSnapshots) {
    EXPECT_EQ(Gunzip(Image({})), Raw().i32(100).i32(0).i32(0).i32(0).i32(0).b);
}

TEST_F(SnapshotFormat, OneCellByHand) {
    engine::Node* box = engine::Node::Create("Box", world);
    box->transform()->setLocalPosition({1, 2, 3});
    auto snapshot = Serializer::CreateSnapShot(box);
    // Local ids start at 101 and idCmpt holds the last one given out, so this snapshot used nine.
    EXPECT_EQ(snapshot->idCmpt, 109);

    Raw record;
    // Ids are given out in the order they are first needed: 101 for the cell, 102 for its
    // transform, then a type or member as it comes up. The 89 here and on the next line is the
    // position just past the data, which for a single component is the end of the record.
    record.i32(101).u8(1).str("Box").i32(89).i32(102);
    record.i32(103).i32(89);
    record.i32(104).i32(105).f32(1).f32(2).f32(3);
    record.i32(106).i32(107).f32(0).f32(0).f32(0).f32(1);
    // The vector type already has id 105 from localPosition and is not given another, so only the
    // member id is new.
    record.i32(108).i32(105).f32(1).f32(1).f32(1);
    // The five lines add up to 17, 8, 20, 24 and 20 bytes; the name takes one length byte and
    // three letters.
    ASSERT_EQ(record.size(), 89u);

    Raw file;
    file.i32(100);
    // The global ids come from one counter starting at 0: the types take 0 to 2, the local ids
    // 101, 102 and 109 take 3 to 5, and the members take 6 to 8.
    file.i32(3)
        .i32(0).str(TypeOf<engine::Transform>()->assemblyQualifiedName())
        .i32(1).str(TypeOf<engine::Vector3>()->assemblyQualifiedName())
        .i32(2).str(TypeOf<engine::Quaternion>()->assemblyQualifiedName());
    file.i32(3).i32(6).str("localPosition").i32(0).i32(7).str("localRotation").i32(0).i32(8).str("localScale").i32(0);
    file.i32(0);
    file.i32(1).i32(109);
    // Three tables turn the snapshot's local ids into global ones, in the order types, instances,
    // members. Local 105, for example, is global type 1, the vector.
    file.i32(3).i32(103).i32(0).i32(105).i32(1).i32(107).i32(2);
    file.i32(3).i32(101).i32(3).i32(102).i32(4).i32(109).i32(5);
    file.i32(3).i32(104).i32(6).i32(106).i32(7).i32(108).i32(8);
    // The record goes in with its length and its local ids untouched. Since only the tables depend
    // on the file, a snapshot can be written into several files without being changed.
    file.i32(1).i32(109).i32(89).bytes(record.b);
    EXPECT_EQ(Gunzip(Image({snapshot})), file.b);
    // The expected bytes above take the type names from TypeOf itself, so they would follow a
    // wrong name; this pins how one begins.
    EXPECT_EQ(TypeOf<engine::Transform>()->assemblyQualifiedName().rfind("engine.Transform, ", 0), 0u);
}

// One value written into a fresh snapshot: its first type gets local id 101.
Bytes Written(const Value& v) {
    // The serializer draws ids from this shared current snapshot. Without a fresh one the ids
    // would run on from the value before and no expected 101 would hold.
    Common::currentWorkingSnapShot = std::make_shared<SnapShot>();
    MemoryStream w;
    Serializer::SerializeObjectValue(v, w);
    return w.buffer;
}

TEST_F(SnapshotFormat, Values) {
    engine::Matrix4x4 m;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m.at(row, col) = static_cast<float>(10 * row + col);
    Raw matrix;
    matrix.i32(101);
    // The matrix is written column by column: the second number is row 1, column 0, which is 10,
    // and the fifth is row 0, column 1, which is 1.
    for (int i = 0; i < 16; ++i) matrix.f32(static_cast<float>(10 * (i % 4) + i / 4));

    // The expected bytes for the UTC date have bit 62 set above the ticks, while a date of
    // unspecified kind is its ticks alone.
    engine::DateTime utc = *engine::DateTime::FromParts(2024, 2, 29, 12, 0, 0, 0, engine::DateTimeKind::Utc);
    engine::DateTime plain = *engine::DateTime::FromParts(2024, 2, 29);

    Value emptyDict = Value::NewDictionary(Types::String(), Types::Int32());
    Value array = Value::NewArray(Types::Int32(), 0);
    Value nested = Value::NewArray(Types::ObjectType(), 0);
    // Items of an object array each carry their own type id: the number is 102 and 1, the null is
    // a bare 0 without a value, and the string is 103 and its text.
    nested.asList()->items = {Value(1), Value(), Value("é")};

    struct Case {
        const char* name;
        Value value;
        Bytes expected;
    };
    // An empty list or dictionary ends in one zero byte, an empty array in a four-byte length. A
    // lone surrogate has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD. Bounds store centre
    // and half size, so size 2 is written as 1; the number after the second 101 is the end
    // position, 12 bytes of header plus two members of 20, which is 52.
    const std::vector<Case> cases = {
        {"null", Value(), Raw().i32(0).b},
        {"empty list", Value::NewList(Types::Int32()), Raw().i32(101).u8(0).b},
        {"empty dictionary", emptyDict, Raw().i32(101).u8(0).b},
        {"empty array", array, Raw().i32(101).i32(0).b},
        {"array of values", nested, Raw().i32(101).i32(3).i32(102).i32(1).i32(0).i32(103).str("é").b},
        {"UTC date", Value(utc), Raw().i32(101).i64(static_cast<std::int64_t>((1ull << 62) | static_cast<std::uint64_t>(utc.ticks))).b},
        {"unspecified date", Value(plain), Raw().i32(101).i64(plain.ticks).b},
        {"matrix", Value(m), matrix.b},
        {"enumeration", Value::Enum(TypeOf<Mood>(), 7), Raw().i32(101).i32(7).b},
        {"lone surrogate", Value(char16_t(0xD800)), Raw().i32(101).u8(0xEF).u8(0xBF).u8(0xBD).b},
        {"two-byte char", Value(char16_t(0xE9)), Raw().i32(101).u8(0xC3).u8(0xA9).b},
        {"32-bit colour", Value(engine::Color32{1, 2, 3, 4}), Raw().i32(101).u8(1).u8(2).u8(3).u8(4).b},
        {"integer vector", engine::ValueTraits<engine::Vector3Int>::box({1, -2, 3}), Raw().i32(101).i32(1).i32(-2).i32(3).b},
        {"bounds", Value(engine::Bounds{{1, 2, 3}, {2, 2, 2}}),
         Raw().i32(101).i32(101).i32(4 + 4 + 20 + 4 + 20).i32(102).i32(103).f32(1).f32(2).f32(3).i32(104).i32(103).f32(1).f32(1).f32(1).b},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.value), c.expected) << c.name;
}

TEST_F(SnapshotFormat, ValuesThatCannotBeWrittenLeaveNoBytes) {
    Value list = Value::NewList(Types::ObjectType());
    // Two items are already written when the third fails, so the writer has to take back bytes
    // that were complete in themselves.
    list.asList()->items = {Value(1), Value(2), engine::ValueTraits<std::shared_ptr<Empty>>::box(std::make_shared<Empty>()), Value(4)};
    struct Case {
        const char* name;
        Value value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"byte enumeration", Value::Enum(TypeOf<Tiny>(), 1), "not held in a 32-bit signed integer"},
        {"JSON text {}", engine::ValueTraits<std::shared_ptr<Empty>>::box(std::make_shared<Empty>()), "Unhandled type : 'snap.Empty'"},
        {"list failing at its third item", list, "Cannot serialize value : "},
    };
    for (const Case& c : cases) {
        Common::currentWorkingSnapShot = std::make_shared<SnapShot>();
        MemoryStream w;
        // A number in front of the value shows that a failure cuts the stream back to where the
        // value began, not to its start.
        w.WriteInt32(42);
        try {
            Serializer::SerializeObjectValue(c.value, w);
            ADD_FAILURE() << c.name << " was written";
        } catch (const std::exception& ex) {
            EXPECT_NE(std::string(ex.what()).find(c.message), std::string::npos) << c.name << ": " << ex.what();
        }
        EXPECT_EQ(w.buffer, Raw().i32(42).b) << c.name;
    }
}

TEST_F(SnapshotFormat, SkipEntriesKeepTheRecordWhole) {
    engine::Node* cell = engine::Node::Create("Awkward", world);
    auto* awkward = cell->AddComponent<Awkward>();
    Value list = Value::NewList(Types::ObjectType());
    list.asList()->items = {Value(1), Value(2), engine::ValueTraits<std::shared_ptr<Empty>>::box(std::make_shared<Empty>())};
    awkward->list = list;
    // The members before and after hold plain values, so a skipped member that left the stream out
    // of step would spoil one of them on reading.
    awkward->before = 5;
    awkward->after = 6;
    auto snapshot = Serializer::CreateSnapShot(cell);
    EXPECT_EQ(logged("Cannot serialize value of member 'tiny' of object : "), 1);
    EXPECT_EQ(logged("Cannot serialize value of member 'list' of object : "), 1);
    EXPECT_EQ(logged("Cannot serialize value of member 'throwing' of object : "), 1);
    // The getter's own message has to reach the log, not just the name of the member.
    EXPECT_NE(log.text().find("getter fails"), std::string::npos);

    // The three members read back as not written; the others are there.
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    MemoryStream s = Stream(Image({snapshot}));
    std::vector<engine::Node*> cells = Deserializer::DeserializeBlk(s, target);
    ASSERT_EQ(cells.size(), 1u);
    auto* back = cells[0]->GetComponent<Awkward>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->before, 5);
    EXPECT_EQ(back->after, 6);
    // Members that were not written keep what a newly added component holds: tiny is B, which this
    // test never set, and list is null although the saved one had three items.
    EXPECT_EQ(back->tiny, Tiny::B);
    EXPECT_TRUE(back->list.isNull());
}

TEST_F(SnapshotFormat, IdsAcrossSnapshotsAndFiles) {
    engine::Node* a = engine::Node::Create("A", world);
    engine::Node* b = engine::Node::Create("B", world);
    auto* pa = a->AddComponent<Probe>();
    pa->other = b;  // a reference into the other snapshot
    auto sa = Serializer::CreateSnapShot(a);
    auto sb = Serializer::CreateSnapShot(b);
    Bytes first = Image({sa, sb});
    Bytes raw = Gunzip(first);
    // Each type is listed once although both snapshots use it.
    const std::string name = TypeOf<engine::Transform>()->assemblyQualifiedName();
    std::string text(raw.begin(), raw.end());
    // The first and the last place found are the same when the name occurs once.
    EXPECT_EQ(text.find(name), text.rfind(name));
    EXPECT_EQ(Serializer::idCounter, 0) << "the global maps live only while a file is written";
    // Global ids start again at 0 in the next file: the same snapshots give the same bytes.
    EXPECT_EQ(Image({sa, sb}), first);

    // The reference resolves to the rebuilt cell of the other snapshot.
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    MemoryStream s = Stream(first);
    std::vector<engine::Node*> cells = Deserializer::DeserializeBlk(s, target);
    ASSERT_EQ(cells.size(), 2u);
    // A comes before B in the image, so the reference points forward to a cell that stands later
    // in the same file.
    EXPECT_EQ(cells[0]->GetComponent<Probe>()->other.get(), cells[1]);
}

// The writer's id tables: an instance number gets one id, handed out in the
// order the numbers came, whether it is indexed directly (small numbers, on
// pages of a direct table) or by hash (negative or very large numbers).
TEST_F(SnapshotFormat, IdTablesNumberKeysInTheOrderTheyCame) {
    Brelum::SerializerMed::OrderedIds<std::int64_t> ids;
    std::int32_t next = 100;
    // Called for a new key only; it counts up before returning, so the first key gets 101.
    auto give = [&] { return ++next; };
    // The pairs 1023 and 1024, and 2^28 - 1 and 2^28, are neighbours across powers of two, where a
    // wrong bound would mix up or lose a key. INT64_MIN has no positive counterpart, so a table
    // that negated its keys would fail on it.
    const std::int64_t keys[] = {5, 1023, 1024, -7, std::int64_t{1} << 40, 5000, (std::int64_t{1} << 28) - 1,
                                 std::int64_t{1} << 28, 0, INT64_MIN};
    for (std::int64_t k : keys) ids.get(k, give);
    for (std::int64_t k : keys) ids.get(k, give);  // known keys take no new id
    ASSERT_EQ(ids.size(), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(ids.entries()[i].first, keys[i]);
        EXPECT_EQ(ids.entries()[i].second, static_cast<std::int32_t>(101 + i)) << keys[i];
        const std::int32_t* found = ids.find(keys[i]);
        ASSERT_NE(found, nullptr) << keys[i];
        EXPECT_EQ(*found, static_cast<std::int32_t>(101 + i)) << keys[i];
    }
    // Absent keys lie close to stored ones, such as 6 beside 5 and -8 beside -7, or far from all
    // of them; a lookup must answer null and add nothing.
    for (std::int64_t absent : {std::int64_t{6}, std::int64_t{900000}, std::int64_t{-8}, std::int64_t{1} << 41})
        EXPECT_EQ(ids.find(absent), nullptr) << absent;
    // Enough hashed keys to grow their table: every one still found.
    for (std::int64_t k = 0; k < 300; ++k) ids.get(-100 - k, give);
    for (std::int64_t k = 0; k < 300; ++k) ASSERT_NE(ids.find(-100 - k), nullptr) << k;
    // The third key still has its id after the hashed table has grown.
    EXPECT_EQ(*ids.find(1024), 103);
    ids.clear();
    EXPECT_EQ(ids.size(), 0u);
    // One key of each kind, direct and hashed, since clear has to empty both tables.
    EXPECT_EQ(ids.find(5), nullptr);
    EXPECT_EQ(ids.find(-7), nullptr);
}

TEST_F(SnapshotFormat, CheckBlk) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    // Only version 100 itself passes, so 99 and 101 are both refused. The accepted images hold
    // nothing after the version, which shows that the check reads no further.
    const std::vector<Case> cases = {
        {"99", Gzip(Raw().i32(99).b), false},
        {"100", Gzip(Raw().i32(100).b), true},
        {"101", Gzip(Raw().i32(101).b), false},
        {"not gzip", Raw().i32(100).i32(0).b, false},
        {"empty", {}, false},
        {"with a zero tail", Raw().bytes(Gzip(Raw().i32(100).b)).bytes(Bytes(100, 0)).b, true},
    };
    for (const Case& c : cases) {
        MemoryStream s;
        // Three filler bytes and a position of 3: the check must read from where the stream stands
        // and put the position back whether it accepts or not, because a load reads the same
        // stream afterwards.
        s.buffer = Raw().u8(9).u8(9).u8(9).bytes(c.bytes).b;
        s.position = 3;
        EXPECT_EQ(Deserializer::CheckBlk(&s), c.accepted) << c.name;
        EXPECT_EQ(s.position, 3u) << c.name;
    }
    EXPECT_FALSE(Deserializer::CheckBlk(nullptr));
}

TEST_F(SnapshotFormat, ZeroTailIsIgnored) {
    engine::Node* box = engine::Node::Create("Box", world);
    Bytes image = Image({Serializer::CreateSnapShot(box)});
    // The zeros follow the end of the gzip data, and both the check and the load have to stop
    // before them.
    image.insert(image.end(), 4096, 0);
    engine::Node* target = engine::Node::Create("Target", sceneRoot);
    MemoryStream s = Stream(image);
    ASSERT_TRUE(Deserializer::CheckBlk(&s));
    std::vector<engine::Node*> cells = Deserializer::DeserializeBlk(s, target);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->name(), "Box");
}

TEST_F(SnapshotFormat, AFailedFileLeavesNoBytes) {
    // A snapshot whose member has no type entry cannot be assembled into a file;
    // the long type table before it has already gone through the compressor.
    auto broken = std::make_shared<SnapShot>();
    for (const engine::TypeInfo* t : engine::Types::All())
        if (t != TypeOf<Probe>()) broken->typeToId.get(t, [&] { return ++broken->idCmpt; });
    broken->memberToId.get(TypeOf<Probe>()->member("count"), [&] { return ++broken->idCmpt; });
    MemoryStream s;
    // The number stands for bytes already in the stream, which a failed file has to leave as they
    // were while removing its own.
    s.WriteInt32(7);
    // CreateBLK passes the failure on as an exception, unlike Saver::Save, which answers with an
    // empty image.
    EXPECT_THROW(Serializer::CreateBLK({broken}, s), std::runtime_error);
    EXPECT_EQ(s.buffer, Raw().i32(7).b);
    // The global ids are reset on failure too, or the next file would not start at 0.
    EXPECT_EQ(Serializer::idCounter, 0);
}

}  // namespace
}  // namespace snap
