// Shared pieces of the binary snapshot suites: probe components with a member
// of every value kind, a builder of raw snapshot streams, gzip helpers and a
// scene with a World cell.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "persistence/asset_cache.hpp"
#include "persistence/gzip.hpp"
#include "persistence/snapshot.hpp"
#include "persistence/snapshot_blocks.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/types.hpp"
#include "support.hpp"

namespace snap {

using namespace Brelum::SerializerMed;
using engine::TypeOf;
using engine::Value;

enum class Mood { Calm = 0, Busy = 7 };
enum class Tiny : std::uint8_t { A = 0, B = 1 };

// A registered plain class (written as JSON).
struct Note {
    int priority = 0;
    std::string text;
    engine::Ref<engine::Node> about;
    std::vector<float> weights;
};
// A plain class with nothing public: its JSON text is "{}".
struct Empty {};

// A component with a member of every value kind.
class Probe : public Brelum::Function {
public:
    bool flag = false;
    int count = 0;
    float ratio = 0;
    double precise = 0;
    std::string label;
    char16_t letter = 0;
    std::int64_t big = 0;
    std::uint8_t octet = 0;
    std::int8_t signedOctet = 0;
    std::int16_t shortValue = 0;
    std::uint16_t ushortValue = 0;
    std::uint32_t uintValue = 0;
    std::uint64_t ulongValue = 0;
    engine::Vector2 v2;
    engine::Vector3 v3;
    engine::Vector4 v4;
    engine::Quaternion rotation;
    engine::Color colour;
    engine::Color32 colour32;
    engine::Rect area;
    engine::Bounds box;
    engine::Matrix4x4 matrix;
    engine::Vector2Int cell2;
    engine::Vector3Int cell3;
    engine::DateTime when;
    Mood mood = Mood::Calm;
    engine::List<int> numbers;
    engine::List<std::string> words;
    engine::Dict<std::string, int> scores;
    engine::Array<float> samples;
    engine::Ref<engine::Node> other;
    engine::Ref<engine::Component> peer;
    std::shared_ptr<Note> note;
    std::shared_ptr<engine::AnimationCurve> curve;
    engine::Keyframe key;
    engine::Ref<engine::Object> picture;
    engine::Value anything;
    std::string hidden;  // secret
    void Trig() override {}
};

// A component with members that cannot be written, between members that can.
class Awkward : public Brelum::Function {
public:
    int before = 1;
    Tiny tiny = Tiny::B;
    engine::Value list;
    int throwing() const { throw std::runtime_error("getter fails"); }
    void setThrowing(int) {}
    int after = 2;
    void Trig() override {}
};

// A component class the registry does not know.
class Unregistered : public engine::Component {};

inline Brelum::Bytes Gzip(const Brelum::Bytes& raw) {
    Brelum::Bytes out;
    Brelum::GzipWriter gz([&](const char* p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    gz.write(raw.data(), raw.size());
    gz.finish();
    return out;
}

inline Brelum::Bytes Gunzip(const Brelum::Bytes& packed) {
    Brelum::GzipReader gz(Brelum::ByteSpan(packed), Brelum::GzipReader::Members::First);
    Brelum::Bytes out;
    unsigned char b[4096];
    for (size_t n; (n = gz.read(b, sizeof b)) > 0;) out.insert(out.end(), b, b + n);
    return out;
}

// Little-endian bytes by hand.
struct Raw {
    Brelum::Bytes b;
    Raw& i32(std::int32_t v) { return put(&v, 4); }
    Raw& i64(std::int64_t v) { return put(&v, 8); }
    Raw& f32(float v) { return put(&v, 4); }
    Raw& u8(std::uint8_t v) { return put(&v, 1); }
    Raw& str(const std::string& s) {
        MemoryStream m;
        m.WriteString(s);
        b.insert(b.end(), m.buffer.begin(), m.buffer.end());
        return *this;
    }
    Raw& bytes(const Brelum::Bytes& x) {
        b.insert(b.end(), x.begin(), x.end());
        return *this;
    }
    Raw& put(const void* p, size_t n) {
        auto* c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    size_t size() const { return b.size(); }
};

struct SnapshotTest : pt::PersistenceTest {
    engine::Node* sceneRoot = nullptr;
    engine::Node* world = nullptr;
    void SetUp() override {
        pt::PersistenceTest::SetUp();
        Brelum::MemoryManager::ResetStatics();
        AssetCache::instance = nullptr;
        sceneRoot = engine::Node::Create("Scene");
        world = engine::Node::Create("World", sceneRoot);
    }
    void TearDown() override {
        AssetCache::instance = nullptr;
        Common::currentWorkingObject = {};
        Common::currentWorkingSnapShot.reset();
        Common::currentWorkingCell = nullptr;
        Brelum::MemoryManager::ResetStatics();
        pt::PersistenceTest::TearDown();
    }
    // The platform's error-log lines (snapshot failures go there) holding `what`.
    int logged(const std::string& what) const { return Count(log.text(), what); }
    static Brelum::Bytes Image(const std::vector<std::shared_ptr<SnapShot>>& snapshots) {
        MemoryStream s;
        Serializer::CreateBLK(snapshots, s);
        return s.buffer;
    }
    static MemoryStream Stream(const Brelum::Bytes& bytes) {
        MemoryStream s;
        s.buffer = bytes;
        return s;
    }
    size_t rootCount() const { return eng.activeScene()->roots().size(); }
};

}  // namespace snap
