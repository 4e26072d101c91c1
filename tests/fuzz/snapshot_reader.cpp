// The binary snapshot reader: saved blocks and scenes come from the network
// and from files, and name the types and members they want made and set.
//
// The first byte picks the form: even, the rest of the input is the ".blk"
// image itself (gzip, damaged or not, with or without a tail); odd, the rest
// is the snapshot stream, compressed first so that the record reader sees
// every field. The version check never moves the stream; a read either
// builds its cells under the (inactive) target or fails with the stream
// damaged, leaving neither cells nor its holder behind.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "persistence/gzip.hpp"
#include "persistence/snapshot.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

Brelum::Bytes Gzip(const std::uint8_t* data, std::size_t size) {
    Brelum::Bytes out;
    Brelum::GzipWriter gz([&](const char* p, std::size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    }, 1);
    if (!gz.write(data, size) || !gz.finish()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Brelum::SerializerMed;
    fuzz::TheEngine();
    if (size == 0) return 0;
    // Small caps keep each input quick; the checks are the same.
    Deserializer::maxInflatedBytes = 1 << 20;
    Deserializer::maxCells = 256;
    Deserializer::maxComponents = 1024;

    MemoryStream stream;
    stream.buffer = (data[0] & 1) ? Gzip(data + 1, size - 1) : Brelum::Bytes(data + 1, data + size);
    if (Deserializer::CheckBlk(&stream) != Deserializer::CheckBlk(&stream)) std::abort();
    if (stream.position != 0) std::abort();

    // Cells rebuilt under an inactive target run no enable step.
    engine::Node* target = engine::Node::Create("Target");
    target->SetActive(false);
    const std::size_t roots = engine::Engine::get().activeScene()->roots().size();
    try {
        std::vector<engine::Node*> cells = Deserializer::DeserializeBlk(stream, target);
        for (engine::Node* c : cells)
            if (c->parent() != target) std::abort();
    } catch (const std::exception&) {
        if (target->childCount() != 0) std::abort();
    }
    if (engine::Engine::get().activeScene()->roots().size() != roots) std::abort();
    engine::Object::DestroyImmediate(target);
    Brelum::MemoryManager::ResetStatics();
    return 0;
}
