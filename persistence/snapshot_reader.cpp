// The binary snapshot reader: the stream is inflated once (capped), its
// tables resolved, every cell and component created under an inactive holder,
// members applied once every object exists, the cells moved under the
// target, and the assignments that failed retried at the end.
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <set>
#include <unordered_set>

#include "persistence/asset_cache.hpp"
#include "persistence/gzip.hpp"
#include "persistence/snapshot.hpp"
#include "platform/asset_kinds.hpp"
#include "platform/log.hpp"
#include "platform/plain_json.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum::SerializerMed {

using engine::TypeInfo;
using engine::TypeOf;
using engine::Value;

namespace {

using Selection = std::vector<std::pair<const engine::MemberInfo*, const FastInvoke*>>;

// The accessor of a selected member, or none. A stream holds an object's
// members in the writer's order, so the one after the last found is tried
// first; any other order is found by a scan of the (short) selection.
const FastInvoke* FindSelected(const Selection& selection, const engine::MemberInfo* member, size_t& next) {
    // The cursor moves only on a hit. With a selection A, B, C, D and a stream holding A, C, D: A
    // is found at 0, C is not at 1 so the scan finds it at 2 and sets the cursor to 3, and D is
    // then found at once.
    if (next < selection.size() && selection[next].first == member) return selection[next++].second;
    for (size_t i = 0; i < selection.size(); ++i)
        if (selection[i].first == member) {
            next = i + 1;
            return selection[i].second;
        }
    return nullptr;
}

// The state of one read beyond the Part's four statics.
struct ReadState {
    // Holds every snapshot of the file until the second pass, which fills members only after the
    // objects of all snapshots exist.
    std::vector<std::shared_ptr<SnapShot>> snapshots;
    std::unordered_map<std::int64_t, engine::Object*> byInstance;  // rebuilt objects by instance number
    // Per target type: the members a writer selects, each with the accessor of that type,
    // in the writer's order; the type asked last kept apart.
    std::unordered_map<const TypeInfo*, Selection> selected;
    // These two form a one-entry cache in front of the map. The pointer stays good while the map
    // grows, because an unordered_map does not move its elements when it rehashes.
    const TypeInfo* lastSelectedType = nullptr;
    const Selection* lastSelected = nullptr;
    std::set<std::pair<const TypeInfo*, const engine::MemberInfo*>> refused;  // logged once each
    std::set<const TypeInfo*> refusedTypes;
    std::unordered_map<const TypeInfo*, ValueCodec> codecs;
    std::unordered_map<const TypeInfo*, bool> stores;  // asset-loading block types
    size_t cells = 0, components = 0;
};
// Points at the ReadState local to DeserializeBlk for the length of one read and is null
// otherwise. The helpers below use it without a check, so they may run only inside a read, and
// only one read can be under way at a time.
ReadState* state = nullptr;

SnapShot& Current() {
    if (!Common::currentWorkingSnapShot) throw std::runtime_error("No snapshot is being read");
    return *Common::currentWorkingSnapShot;
}

// The members a writer selects for objects of the type.
const Selection& SelectedFor(const TypeInfo* type) {
    // The type must not be none: before the first look-up the cached type is null too, so a null
    // argument would match it and dereference an empty cache. DeserializeObjectType tests the type
    // before it calls this.
    if (type == state->lastSelectedType) return *state->lastSelected;
    auto [it, made] = state->selected.try_emplace(type);
    // Only the address of each accessor is kept, so the list behind Serializer::MembersOf has to
    // stay in place for the whole read.
    if (made)
        for (const FastInvoke& f : Serializer::MembersOf(type)) it->second.emplace_back(f.memberInfo, &f);
    state->lastSelectedType = type;
    state->lastSelected = &it->second;
    return it->second;
}

// The rebuilt objects are cells and components only: tell them apart without a cast
// (a cell's class is final).
engine::Node* AsCell(engine::Object* o) {
    return o && typeid(*o) == typeid(engine::Node) ? static_cast<engine::Node*>(o) : nullptr;
}
engine::Component* AsComponent(engine::Object* o) {
    // Whatever is not a cell is cast to a component without a further test, so pass only objects
    // taken from the table of rebuilt objects.
    return o && typeid(*o) != typeid(engine::Node) ? static_cast<engine::Component*>(o) : nullptr;
}

// An end offset read at the reader's position: after what was read of its entry, within its record.
size_t EndOffset(StreamReader& r, size_t limit) {
    // The stored value is an absolute position in this reader's data, not a length. If reading it
    // leaves the reader at 24 and the limit is 100, then 24 (an empty entry) to 100 are accepted,
    // while 23 and 101 raise StreamDamage. Since an end never lies behind the reader, the loops
    // that seek to it cannot run backwards.
    std::int32_t end = r.ReadInt32();
    if (end < 0 || static_cast<size_t>(end) < r.position() || static_cast<size_t>(end) > limit)
        throw StreamDamage("an end offset (" + std::to_string(end) + ") outside its record");
    return static_cast<size_t>(end);
}

bool CreatableComponent(const TypeInfo* t) {
    // Abstract or unregistered types are turned away here, before addComponentTo is tried.
    return t->isComponent() && t->isRegistered() && !t->isAbstract();
}

// The inflated stream, in room that grows by doubling and is never zero-filled:
// the first guess is ten times the image (a snapshot's stream packs about
// nine to one), so a usual image is inflated without any copy; a guess is never
// above 64 MiB, so an image that is no gzip stream takes no large room.
struct Inflated {
    std::unique_ptr<std::uint8_t[]> bytes;
    size_t size = 0;
};

void Inflate(ByteSpan in, Inflated& out) {
    GzipReader gz(in, GzipReader::Members::First);
    const size_t cap = Deserializer::maxInflatedBytes;
    // A 10 KiB image gets 102,400 bytes of room, a 1,000-byte image the minimum of 65,536, and a
    // 100 MiB image 64 MiB, each held to cap + 1. The one byte beyond the cap lets a stream of
    // exactly cap bytes pass while a longer one is noticed.
    size_t room = std::min(cap + 1, std::clamp<size_t>(in.size() * 10, 64 * 1024, 64u << 20));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[room]);
    size_t have = 0;
    for (;;) {
        const size_t want = room - have;
        const size_t got = gz.read(buffer.get() + have, want);
        have += got;
        // Tested before the short-read check below, so that a stream breaking off through damage
        // is not taken for one that has ended.
        if (gz.failed()) throw StreamDamage(gz.error());
        // This also ends the growth: once the room is cap + 1 and full, the read is refused here,
        // so the loop never goes round again with no room left.
        if (have > cap) throw StreamDamage("the snapshot inflates past " + std::to_string(cap) + " bytes");
        // Fewer bytes than asked for means the stream is finished. A read that fills the room
        // exactly leaves that open, so the buffer grows and one more read decides.
        if (got < want) break;
        const size_t grown = std::min(cap + 1, room * 2);
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[grown]);
        std::memcpy(bigger.get(), buffer.get(), have);
        buffer = std::move(bigger);
        room = grown;
    }
    out.bytes = std::move(buffer);
    out.size = have;
}

}  // namespace

// ---------------- the version check ----------------

bool Deserializer::CheckBlk(MemoryStream* stream) {
    // Asks the inflater for the first four bytes only and compares them, as a version number, with
    // 100 up to Common::version. A missing stream, a position past the end, or fewer than four
    // bytes gives false instead of an exception. Damage further on is not noticed here; it shows
    // when DeserializeBlk inflates the whole stream.
    if (!stream) return false;
    const size_t at = stream->position;
    bool ok = false;
    if (at <= stream->length()) {
        ByteSpan rest(stream->buffer.data() + at, stream->length() - at);
        GzipReader gz(rest, GzipReader::Members::First);
        unsigned char b[4];
        if (gz.read(b, 4) == 4 && !gz.failed()) {
            std::int32_t v;
            std::memcpy(&v, b, 4);
            ok = v >= 100 && v <= Common::version;
        }
    }
    stream->position = at;
    return ok;
}

// ---------------- look-ups ----------------

const TypeInfo* Deserializer::GetTypeById(std::int32_t localId) {
    // None also for an id whose type name could not be resolved, because such entries are left out
    // when the snapshot's table is filled.
    const ReadType* t = Current().localToGlobalTypeId.find(localId);
    return t ? t->type : nullptr;
}

const FastInvoke* Deserializer::GetMemberById(std::int32_t localId) {
    // The accessor belongs to the member table inside DeserializeBlk, so the pointer is good only
    // until that read ends.
    const FastInvoke* const* m = Current().localToGlobalMemberId.find(localId);
    return m ? *m : nullptr;
}

engine::Object* Deserializer::GetObjectById(std::int32_t localId) {
    // Goes in two steps: the current snapshot turns the local id into a global one, and the table
    // shared by the whole read turns that into the object. The same local id can therefore mean
    // different objects in two snapshots, and currentWorkingSnapShot has to be set first. During
    // the first pass an object not yet created gives none.
    const std::int32_t* global = Current().localToGlobalInstanceId.find(localId);
    if (!global || !instanciationMap) return nullptr;
    const engine::Ref<engine::Object>* o = instanciationMap->find(*global);
    return o ? o->get() : nullptr;
}

std::int64_t Deserializer::GetObjectInstanceIdById(std::int32_t localId) {
    engine::Object* o = GetObjectById(localId);
    // Gives the number the rebuilt object has now, not one from the file; 0 stands for no object.
    return o ? o->instanceId() : 0;
}

bool Deserializer::IsNestedKind(const TypeInfo* type) {
    return type && (type == TypeOf<engine::Bounds>() || type == TypeOf<engine::AnimationCurve>() ||
                    type == TypeOf<engine::Keyframe>() || type == TypeOf<engine::Gradient>());
}

ValueCodec Deserializer::CodecOf(const TypeInfo* type) {
    using engine::Types;
    using C = ValueCodec;
    // The stream names a value's type but not its codec, so the choice made here decides how many
    // bytes each value takes. Moving a type to another codec changes the format. The first test
    // that matches wins, and types that match none fall through to JSON.
    if (type->isComponent() || type == TypeOf<engine::Node>()) return C::Reference;
    if (Common::IsAsset(type)) return C::Asset;
    const std::pair<const TypeInfo*, C> exact[] = {
        {TypeOf<engine::Rect>(), C::Rect},         {TypeOf<engine::Vector2>(), C::Vector2},
        {TypeOf<engine::Vector2Int>(), C::Vector2Int}, {TypeOf<engine::Vector3>(), C::Vector3},
        {TypeOf<engine::Vector3Int>(), C::Vector3Int}, {TypeOf<engine::Vector4>(), C::Vector4},
        {TypeOf<engine::Quaternion>(), C::Quaternion}, {TypeOf<engine::Matrix4x4>(), C::Matrix},
        {TypeOf<engine::Color>(), C::Color},       {TypeOf<engine::Color32>(), C::Color32}};
    for (const auto& [t, c] : exact)
        if (type == t) return c;
    if (type->isEnum()) return C::Enum;
    if (type->isArray()) return C::Array;
    const std::pair<const TypeInfo*, C> primitives[] = {
        {Types::String(), C::String}, {Types::Single(), C::Single}, {Types::Bool(), C::Bool},
        {Types::Byte(), C::Byte},     {Types::SByte(), C::SByte},   {Types::Double(), C::Double},
        {Types::Int32(), C::Int32},   {Types::Int16(), C::Int16},   {Types::Int64(), C::Int64},
        {Types::UInt32(), C::UInt32}, {Types::UInt16(), C::UInt16}, {Types::UInt64(), C::UInt64},
        {Types::Char(), C::Char},     {Types::DateTimeType(), C::DateTime}};
    for (const auto& [t, c] : primitives)
        if (type == t) return c;
    if (type->isList()) return C::List;
    if (type->isDictionary()) return C::Dictionary;
    if (IsNestedKind(type)) return C::Nested;
    return C::Json;
}

// ---------------- objects ----------------

void Deserializer::DeserializeObjectType(StreamReader& r, Value& target, size_t recordEnd, int depth) {
    const size_t end = EndOffset(r, recordEnd);
    // A nested object makes itself the current one while its members are read. The outer object
    // has to be put back on every way out, since the pseudo-properties and the asset warning work
    // on whichever object is current.
    Value saved = Common::currentWorkingObject;
    Common::currentWorkingObject = target;
    const TypeInfo* type = target.type();
    const auto* selected = type ? &SelectedFor(type) : nullptr;
    // Resolved once here so that each assignment below need not resolve the target again.
    const engine::Instance at = engine::Instance::Of(target);
    size_t next = 0;  // where the next selected member is expected
    try {
        while (r.position() < end) {
            const std::int32_t memberId = r.ReadInt32();
            const std::int32_t tag = r.ReadInt32();
            // Skip carries no value bytes, so the next member id follows directly and the member
            // keeps what it has. A Null tag differs: it goes on to assign none.
            if (tag == static_cast<std::int32_t>(Common::SpecialType::Skip)) continue;
            // The value is decoded before the member is looked up, because its bytes must be
            // consumed even when the member is unknown or refused. Otherwise the next member id
            // would be read from the middle of this value.
            Value value = DeserializeObjectValue(r, tag, end, depth + 1);
            const FastInvoke* accessor = GetMemberById(memberId);
            if (!accessor) continue;
            // Being in the member table is not enough: the member must also be one the writer
            // selects for this exact type. The accessor used is then the one made for that type.
            const FastInvoke* chosen = selected ? FindSelected(*selected, accessor->memberInfo, next) : nullptr;
            if (!chosen) {
                if (state->refused.emplace(type, accessor->memberInfo).second)
                    Debugger::LogError("Member '" + accessor->memberInfo->name() + "' is not one snapshots set on '" +
                                       (type ? type->fullName() : std::string("none")) + "': dropped");
                continue;
            }
            try {
                chosen->Set(at, value);
            } catch (const std::exception&) {
                // A failed setter does not stop the object. The assignment is kept and repeated
                // after the cells have moved under the target, which is also how a
                // PostApplyException from a pseudo-property takes effect.
                postApply->push_back({accessor, target, value});
            }
        }
    } catch (const StreamDamage&) {
        // Damage ends the whole read, so it is passed on ahead of the general handler below, which
        // gives up only this object.
        Common::currentWorkingObject = saved;
        throw;
    } catch (const std::exception& ex) {
        // After such an error the reader may stand inside a value of unknown length, so the
        // object's remaining members are given up. Those already set stay, and the seek to the end
        // offset lets the next object be read normally.
        Debugger::LogError("Cannot deserialize object : '" + (target.isNull() ? std::string("Unknown") : Text(target)) +
                           "'\n" + ex.what());
    }
    // Reading a plain value does not check the object's end, so an overrun can be seen only
    // afterwards.
    if (r.position() > end) {
        Common::currentWorkingObject = saved;
        throw StreamDamage("an object's members run past its end offset");
    }
    r.Seek(end);
    Common::currentWorkingObject = saved;
}

Value Deserializer::DeserializeObjectType(StreamReader& r, size_t recordEnd, int depth) {
    const TypeInfo* type = GetTypeById(r.ReadInt32());
    // This is an ordinary error, not StreamDamage: the enclosing object logs it and loses its
    // later members, and the read goes on.
    if (!IsNestedKind(type)) throw std::runtime_error("Missing type.");
    Value object = type->create();
    if (object.isNull()) throw std::runtime_error(type->fullName() + " cannot be made");
    DeserializeObjectType(r, object, recordEnd, depth);
    return object;
}

Value Deserializer::DeserializeObjectValue(StreamReader& r, size_t recordEnd, int depth) {
    // Used for the items of collections. Members read their tag themselves, because they have to
    // see Skip before a value is decoded.
    return DeserializeObjectValue(r, r.ReadInt32(), recordEnd, depth);
}

namespace {
template <class T>
Value Pod(StreamReader& r) {
    return Value(r.ReadPod<T>());
}
template <class T>
Value Struct(StreamReader& r) {
    return engine::ValueTraits<T>::box(r.ReadPod<T>());
}
// A value for a collection of `element`: none, or of a type assignable to it.
void CheckElement(const Value& v, const TypeInfo* element) {
    // None passes for whatever element type. A mismatch raises an ordinary error, so it costs the
    // owning object its remaining members rather than ending the read.
    if (v.isNull() || !element || element == engine::Types::ObjectType()) return;
    const TypeInfo* t = v.type();
    if (!t || !t->isAssignableTo(element))
        throw std::runtime_error("A " + (t ? t->fullName() : std::string("value")) + " cannot be held by a collection of " +
                                 element->fullName());
}
}  // namespace

Value Deserializer::DeserializeObjectValue(StreamReader& r, std::int32_t tag, size_t recordEnd, int depth) {
    // Both reserved tags stand alone, with no bytes after them, so they are answered before the
    // depth and type checks.
    if (tag == 0 || tag == 1) return {};
    if (depth > maxDepth) throw StreamDamage("values nested deeper than " + std::to_string(maxDepth) + " levels");
    const ReadType* read = Current().localToGlobalTypeId.find(tag);
    // Without the type the length of the value is unknown, so it cannot be stepped over here. The
    // error lets the enclosing object jump to its end offset.
    if (!read) throw std::runtime_error("Missing type.");
    const TypeInfo* type = read->type;
    using C = ValueCodec;
    switch (read->codec) {
        case C::Reference: return Value(GetObjectById(r.ReadInt32()));
        case C::Asset: {
            const std::string id = r.ReadString();
            if (id.empty()) return {};
            engine::Object* asset = AssetCache::GetAsset(id);
            if (!asset && Common::debug)
                engine::Log::Warning("Cannot find asset of type '" + type->fullName() + "' by guid '" + id +
                                     "' on object '" + Text(Common::currentWorkingObject) + "'");
            // An asset found under the id but of an unsuitable type counts as not found, so the
            // member never receives an object of the wrong kind.
            if (asset && !(asset->typeInfo() && asset->typeInfo()->isAssignableTo(type))) asset = nullptr;
            return Value(asset);
        }
        case C::Rect: return Pod<engine::Rect>(r);
        case C::Vector2: return Pod<engine::Vector2>(r);
        case C::Vector2Int: return Struct<engine::Vector2Int>(r);
        case C::Vector3: return Pod<engine::Vector3>(r);
        case C::Vector3Int: return Struct<engine::Vector3Int>(r);
        case C::Vector4: return Pod<engine::Vector4>(r);
        case C::Quaternion: return Pod<engine::Quaternion>(r);
        case C::Matrix: {
            engine::Matrix4x4 m;
            // The first index runs fastest: the seventh float, i = 6, goes to at(2, 1).
            for (int i = 0; i < 16; ++i) m.at(i % 4, i / 4) = r.ReadPod<float>();
            return Value(m);
        }
        case C::Color: return Pod<engine::Color>(r);
        case C::Color32: return Pod<engine::Color32>(r);
        // Stored as 32 bits whatever the enum's own size.
        case C::Enum: return Value::Enum(type, r.ReadInt32());
        case C::Array: {
            const TypeInfo* element = type->elementType();
            if (!element || !element->isRegistered()) throw std::runtime_error("Missing type.");
            // The number given to ReadCount is the fewest bytes one entry can take, here a lone
            // four-byte tag. The other calls follow suit: a type entry is an id and at least one
            // byte of string, 5, and a snapshot is five 32-bit numbers at least, 20.
            const std::int32_t n = r.ReadCount(4);
            Value array = Value::NewArray(element, 0);
            auto& items = array.asList()->items;
            items.reserve(static_cast<size_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                items.push_back(DeserializeObjectValue(r, recordEnd, depth + 1));
                CheckElement(items.back(), element);
            }
            return array;
        }
        case C::String: return Value(r.ReadString());
        case C::Single: return Pod<float>(r);
        case C::Bool: return Value(r.ReadBool());
        case C::Byte: return Pod<std::uint8_t>(r);
        case C::SByte: return Pod<std::int8_t>(r);
        case C::Double: return Pod<double>(r);
        case C::Int32: return Pod<std::int32_t>(r);
        case C::Int16: return Pod<std::int16_t>(r);
        case C::Int64: return Pod<std::int64_t>(r);
        case C::UInt32: return Pod<std::uint32_t>(r);
        case C::UInt16: return Pod<std::uint16_t>(r);
        case C::UInt64: return Pod<std::uint64_t>(r);
        case C::Char: return Value(r.ReadChar());
        case C::DateTime: return Value(engine::DateTime::FromBinary(r.ReadPod<std::int64_t>()));
        case C::List: {
            Value list = type->create();
            engine::ValueList* items = list.asList();
            if (!items) throw std::runtime_error(type->fullName() + " cannot be made");
            // A list has no count: a true byte precedes each item and a false byte ends it, so an
            // empty list is that one false byte.
            while (r.ReadBool()) {
                items->items.push_back(DeserializeObjectValue(r, recordEnd, depth + 1));
                CheckElement(items->items.back(), items->elementType);
            }
            return list;
        }
        case C::Dictionary: {
            Value dict = type->create();
            engine::ValueDict* entries = dict.asDict();
            if (!entries) throw std::runtime_error(type->fullName() + " cannot be made");
            const auto& args = type->typeArguments();
            // Pairs follow one another like list items, each after a true byte. Key and value are
            // both read before either is judged. A none key or a repeated key is an error rather
            // than an overwrite.
            while (r.ReadBool()) {
                Value key = DeserializeObjectValue(r, recordEnd, depth + 1);
                Value value = DeserializeObjectValue(r, recordEnd, depth + 1);
                if (key.isNull()) throw std::runtime_error("A dictionary key is none");
                if (args.size() == 2) {
                    CheckElement(key, args[0]);
                    CheckElement(value, args[1]);
                }
                if (entries->contains(key)) throw std::runtime_error("A dictionary key comes twice: " + key.ToString());
                entries->set(key, value);
            }
            return dict;
        }
        case C::Nested: return DeserializeObjectType(r, recordEnd, depth + 1);
        case C::Json: break;
    }
    // Anything else is its JSON form.
    if (r.ReadPod<std::uint8_t>() != static_cast<std::uint8_t>(Common::SpecialType::Json)) return {};
    std::string text = r.ReadString();
    // Tested only after the text has been read, so the reader already stands behind the value when
    // it is given up.
    if (type->isEngineObject() || !type->isRegistered()) return {};
    // References in the text are local ids. They are first rewritten to the instance numbers of
    // the rebuilt objects, and the resolver below then turns those numbers into pointers.
    text = engine::PlainJson::MapReferences(
        text, [](std::int64_t local) { return GetObjectInstanceIdById(static_cast<std::int32_t>(local)); });
    // Built on the first JSON value of the read. By then it is complete, because values are
    // decoded only in the second pass, when every object has been created.
    if (state->byInstance.empty() && instanciationMap)
        instanciationMap->forEach([](const engine::Ref<engine::Object>& o) {
            if (engine::Object* p = o.get()) state->byInstance[p->instanceId()] = p;
        });
    Value out;
    auto resolve = [](std::int64_t n) -> engine::Object* {
        auto it = state->byInstance.find(n);
        return it == state->byInstance.end() ? nullptr : it->second;
    };
    if (!engine::PlainJson::FromJson(text, type, resolve, out)) return {};
    return out;
}

// ---------------- the file ----------------

std::vector<engine::Node*> Deserializer::DeserializeBlk(MemoryStream& stream, engine::Node* target) {
    std::unordered_map<std::int32_t, const TypeInfo*> types;
    std::unordered_map<std::int32_t, std::unique_ptr<FastInvoke>> members;
    IdTable<engine::Ref<engine::Object>> made;
    std::vector<PostApply> retries;
    ReadState read;
    // The statics point at the locals above, which is how the look-up methods reach them. The
    // guard is declared later and so destroyed earlier, clearing the pointers while the tables
    // still exist.
    idToType = &types;
    idToMember = &members;
    instanciationMap = &made;
    postApply = &retries;
    state = &read;
    engine::Ref<engine::Node> holder;
    // The statics go back to none, and a failed read leaves nothing behind.
    struct Guard {
        engine::Ref<engine::Node>& holder;
        bool done = false;
        ~Guard() {
            // After a full read the holder has already handed its cells to the target, and only
            // the holder itself goes. After a failure the cells still under it go with it.
            if (engine::Node* h = holder.get()) engine::Object::DestroyImmediate(h);
            idToType = nullptr;
            idToMember = nullptr;
            instanciationMap = nullptr;
            postApply = nullptr;
            state = nullptr;
            Common::currentWorkingObject = {};
            Common::currentWorkingCell = nullptr;
        }
    } guard{holder};

    Chrono chrono;
    // Checked first because the length passed to Inflate is the difference of these two.
    if (stream.position > stream.length()) throw StreamDamage("the stream position lies past its end");
    Inflated data;
    Inflate(ByteSpan(stream.buffer.data() + stream.position, stream.length() - stream.position), data);
    StreamReader r{ByteSpan(data.bytes.get(), data.size)};
    const std::int32_t version = r.ReadInt32();
    // Repeats the range test of CheckBlk, so the outcome does not depend on a caller having asked
    // that first.
    if (version < 100 || version > Common::version)
        throw StreamDamage("not a snapshot of an accepted version (" + std::to_string(version) + ")");

    auto lookup = resolveType ? resolveType : [](std::string_view n) { return engine::Types::Find(n); };
    for (std::int32_t i = 0, n = r.ReadCount(5); i < n; ++i) {
        const std::int32_t id = r.ReadInt32();
        const std::string name = r.ReadString();
        const TypeInfo* t = lookup(name);
        // An unknown type does not end the read. Members declared on it are left out of the member
        // table, components of it are stepped over by their end offset, and a value of it gives up
        // the object that holds it.
        if (!t || !t->isRegistered()) {
            Debugger::LogError("Unknown type : '" + name + "'\nClass moved or does not exists !");
            continue;
        }
        types[id] = t;
    }
    for (std::int32_t i = 0, n = r.ReadCount(9); i < n; ++i) {
        const std::int32_t id = r.ReadInt32();
        const std::string name = r.ReadString();
        auto declaring = types.find(r.ReadInt32());
        if (declaring == types.end()) continue;
        const TypeInfo* t = declaring->second;
        const engine::MemberInfo* found = nullptr;
        // Fields are searched before properties and the first valid match wins; an invalid member
        // of the same name is passed over.
        for (const auto* list : {&t->fields(), &t->properties()})
            for (const engine::MemberInfo* m : *list)
                if (!found && m->name() == name && Common::IsValidMember(m)) found = m;
        if (!found) {
            Debugger::LogError("Cannot get memberInfo '" + name + "' of type : '" + t->assemblyQualifiedName() + "'");
            continue;
        }
        // Setting a static member would change state beyond the objects being rebuilt, so only the
        // pseudo-properties of Custom are let through.
        if (found->isStatic() && found->declaringType() != TypeOf<Custom>()) {
            Debugger::LogError("Member '" + name + "' of type : '" + t->assemblyQualifiedName() +
                               "' is static: snapshots never set it");
            continue;
        }
        // The snapshots keep raw pointers to these accessors, so the table is filled completely
        // before the first snapshot is read. Replacing an entry later would leave such a pointer
        // dangling.
        members[id] = std::make_unique<FastInvoke>(found);
    }
    chrono.AddStep("Get Maps");

    std::vector<std::pair<std::string, MemoryManager::BytesPtr>> assets;
    for (std::int32_t i = 0, n = r.ReadCount(5); i < n; ++i) {
        std::string key = r.ReadString();
        const std::int32_t length = r.ReadCount(1);
        const std::uint8_t* p = r.Take(static_cast<size_t>(length));
        // The bytes are copied out of the inflated buffer, which is freed when this read ends.
        assets.emplace_back(std::move(key), std::make_shared<const Bytes>(p, p + length));
    }
    MemoryManager::importDatabase(assets);
    chrono.AddStep("Get MemoryManager");

    holder = engine::Node::Create("Snapshot holder");
    // Cells made under an inactive holder are not active in the hierarchy, so their components do
    // not start running while members are still missing.
    holder->SetActive(false);

    const std::int32_t snapshotCount = r.ReadCount(20);
    for (std::int32_t s = 0; s < snapshotCount; ++s) {
        auto snapshot = std::make_shared<SnapShot>();
        // Set before anything is looked up, since every look-up by local id goes through the
        // current snapshot.
        Common::currentWorkingSnapShot = snapshot;
        read.snapshots.push_back(snapshot);
        snapshot->idCmpt = r.ReadInt32();
        const size_t ids = static_cast<size_t>(std::max(0, snapshot->idCmpt - 100));
        std::int32_t n = r.ReadCount(8);
        // The size hint comes from the snapshot's own id counter but is held to four slots per
        // entry. With idCmpt 1,100 and 200 entries it is the smaller of 1,000 and 800, so 800; a
        // counter out of proportion cannot ask for a huge table.
        snapshot->localToGlobalTypeId.expect(std::min(ids, static_cast<size_t>(n) * 4));
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t local = r.ReadInt32(), global = r.ReadInt32();
            if (auto t = types.find(global); t != types.end()) {
                // The codec is worked out once per type for the whole read and then stored beside
                // each local id. Here made is the insertion flag and hides the object table of the
                // same name.
                auto [codec, made] = read.codecs.try_emplace(t->second, ValueCodec::Json);
                if (made) codec->second = CodecOf(t->second);
                snapshot->localToGlobalTypeId.set(local, {t->second, codec->second});
            }
        }
        n = r.ReadCount(8);
        snapshot->localToGlobalInstanceId.expect(std::min(ids, static_cast<size_t>(n) * 4) + 128);
        made.expect(static_cast<size_t>(n) + types.size() + members.size());
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t local = r.ReadInt32(), global = r.ReadInt32();
            snapshot->localToGlobalInstanceId.set(local, global);
        }
        n = r.ReadCount(8);
        snapshot->localToGlobalMemberId.expect(std::min(ids, static_cast<size_t>(n) * 4));
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t local = r.ReadInt32(), global = r.ReadInt32();
            if (auto m = members.find(global); m != members.end()) snapshot->localToGlobalMemberId.set(local, m->second.get());
        }
        const std::int32_t records = r.ReadCount(8);
        snapshot->cellRecordViews.reserve(static_cast<size_t>(records));
        for (std::int32_t i = 0; i < records; ++i) {
            const std::int32_t cellId = r.ReadInt32();
            const std::int32_t length = r.ReadCount(1);
            ByteSpan bytes(r.Take(static_cast<size_t>(length)), static_cast<size_t>(length));
            // The view points into the inflated buffer without a copy. The second pass reads the
            // same record again from its start, so the buffer has to live until then.
            snapshot->cellRecordViews.emplace_back(cellId, bytes);

            // The count runs over all snapshots of the file, not each one; exactly maxCells is
            // still accepted.
            if (++read.cells > maxCells) throw StreamDamage("more than " + std::to_string(maxCells) + " cells");
            StreamReader rec(bytes);
            // A parent rebuilt already (records come parent first) takes the cell at once: moving
            // thousands of cells out of the holder one by one would cost a search each.
            engine::Node* parent = AsCell(GetObjectById(rec.ReadInt32()));
            const bool active = rec.ReadBool();
            engine::Node* cell = engine::Node::Create(rec.ReadString(), parent ? parent : holder.get());
            cell->SetActive(active);
            const std::int32_t* global = snapshot->localToGlobalInstanceId.find(cellId);
            // A cell without a global id is still created, but nothing can refer to it, and the
            // second pass cannot fill its components.
            if (global) made.set(*global, cell);
            const size_t end = EndOffset(rec, rec.length());
            while (rec.position() < end) {
                const std::int32_t componentId = rec.ReadInt32();
                const TypeInfo* type = GetTypeById(rec.ReadInt32());
                // This pass only creates the component and jumps over its members. The second pass
                // reads the same offset again and then the members.
                const size_t objectEnd = EndOffset(rec, end);
                if (type) {
                    engine::Component* c = nullptr;
                    if (type == TypeOf<engine::Transform>()) {
                        // Each cell already has its transform, so that one is registered under the
                        // id instead of adding another. Other transform types take the ordinary
                        // route below.
                        c = cell->transform();
                    } else if (CreatableComponent(type)) {
                        if (++read.components > maxComponents)
                            throw StreamDamage("more than " + std::to_string(maxComponents) + " components");
                        std::string error;
                        c = type->addComponentTo(cell, &error);
                        if (!c && read.refusedTypes.insert(type).second)
                            Debugger::LogError("Cannot create a component of type '" + type->fullName() + "': " + error);
                    } else if (read.refusedTypes.insert(type).second) {
                        Debugger::LogError("Type '" + type->fullName() + "' is not a component type: not created");
                    }
                    if (c) {
                        auto [isStore, seen] = read.stores.try_emplace(type, false);
                        // Despite its name, seen is true when the type was just inserted, that is,
                        // met for the first time. The answer is then cached, and the cast below
                        // relies on it.
                        if (seen) isStore->second = type->isAssignableTo(TypeOf<MemoryManager>());
                        if (isStore->second) snapshot->memoryManagerCpnList.emplace_back(static_cast<MemoryManager*>(c));
                        if (const std::int32_t* g = snapshot->localToGlobalInstanceId.find(componentId)) made.set(*g, c);
                    }
                }
                rec.Seek(objectEnd);
            }
        }
    }
    chrono.AddStep("Instanciate");

    // Filling starts only now, so a member can refer to an object from a later record or from
    // another snapshot.
    for (const auto& snapshot : read.snapshots) {
        Common::currentWorkingSnapShot = snapshot;
        for (const auto& [cellId, bytes] : snapshot->cellRecordViews) {
            StreamReader rec(bytes);
            const std::int32_t parentId = rec.ReadInt32();
            // The active flag and the name were used in the first pass; they are read here only to
            // get past them.
            rec.ReadBool();
            rec.ReadString();
            engine::Node* cell = AsCell(GetObjectById(cellId));
            Common::currentWorkingCell = cell;
            engine::Node* parent = AsCell(GetObjectById(parentId));
            if (cell && parent && parent != cell && cell->parent() != parent) {
                // Tested before the move, since a cell placed under its own descendant would close
                // a loop. If A is to go under B while B already hangs below A, the read ends. A
                // cell naming itself as parent is left where it is.
                if (parent->IsChildOf(cell)) throw StreamDamage("the cells' parents run in a circle");
                cell->SetParent(parent, true);
            }
            const size_t end = EndOffset(rec, rec.length());
            while (rec.position() < end) {
                const std::int32_t componentId = rec.ReadInt32();
                // Steps over the type id: the object built in the first pass already has its type.
                rec.Take(4);
                engine::Object* object = GetObjectById(componentId);
                engine::Component* component = AsComponent(object);
                // Only a component of this cell is filled from its record.
                if (component && component->node() == cell) {
                    Value target(component);
                    DeserializeObjectType(rec, target, end);
                } else {
                    // Covers components that were never created as well; their members are passed
                    // over unread.
                    rec.Seek(EndOffset(rec, end));
                }
            }
        }
    }
    chrono.AddStep("Apply");

    std::vector<std::pair<engine::Ref<engine::Node>, bool>> top;
    // The list is copied first because moving a cell changes the holder's children. The references
    // let the loops below pass over a cell that has been destroyed meanwhile.
    for (engine::Node* child : holder->children()) top.emplace_back(child, child->activeSelf());
    // Each top cell is switched off before the move, and its own flag is restored only when all
    // have arrived. Otherwise the first cell could start running under an active target while its
    // siblings were still in the holder.
    for (auto& [child, on] : top) child->SetActive(false);
    for (auto& [child, on] : top)
        if (engine::Node* c = child.get()) c->SetParent(target, false);
    for (auto& [child, on] : top)
        if (engine::Node* c = child.get()) c->SetActive(on);
    chrono.AddStep("Restore parents");

    for (PostApply& p : retries) {
        // The pseudo-property setters act on the current object, so it has to be set for each
        // retry as in the main pass. There is no third attempt: a PostApplyException is now
        // ignored, and another failure is logged before the next retry runs.
        Common::currentWorkingObject = p.target;
        try {
            if (!p.accessor) throw std::runtime_error("no accessor");
            p.accessor->Set(p.target, p.value);
        } catch (const PostApplyException&) {
        } catch (const std::exception& ex) {
            Debugger::LogError("Cannot set member '" + (p.accessor ? p.accessor->memberInfo->name() : std::string("Unknown")) +
                               "' of '" + Text(p.target) + "' with value '" + Text(p.value) + "'\n\n" + ex.what());
        }
    }
    chrono.AddStep("Post apply");

    if (Common::debug) chrono.Log();
    std::vector<engine::Node*> cells;
    for (auto& [child, on] : top)
        if (engine::Node* c = child.get()) cells.push_back(c);
    return cells;
}

// ---------------- Chrono ----------------

void Chrono::AddStep(const std::string& name) {
    // Each step is timed from the end of the one before it, so the name belongs to the work just
    // finished.
    Clock::time_point now = Clock::now();
    list.emplace_back(name, now - prev);
    prev = now;
}

std::string Chrono::TimeSpan(Clock::duration d) {
    // Counts in ticks of 100 nanoseconds. 1.5 seconds is 15,000,000 ticks, split into 1 second and
    // a fraction of 5,000,000, and prints as 00:00:01.5000000.
    std::int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100;
    std::string out;
    if (ticks < 0) {
        out = "-";
        ticks = -ticks;
    }
    const std::int64_t perSecond = 10'000'000;
    std::int64_t seconds = ticks / perSecond, fraction = ticks % perSecond;
    std::int64_t days = seconds / 86400;
    char buf[64];
    // Days appear only when there are some, and the hours then wrap at 24: 90,061 seconds prints
    // as 1.01:01:01.
    if (days) out += std::to_string(days) + ".";
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>((seconds / 3600) % 24),
                  static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
    out += buf;
    // Seven digits match the tick size, so one tick is .0000001. A whole number of seconds prints
    // without a fraction.
    if (fraction) {
        std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(fraction));
        out += buf;
    }
    return out;
}

void Chrono::Log() const {
    std::string text;
    Clock::duration total{};
    for (const auto& [name, d] : list) {
        text += name + " : " + TimeSpan(d) + "\n";
        // The total is the sum of the steps, so time spent after the last AddStep is not in it.
        total += d;
    }
    text += "Total : " + TimeSpan(total);
    Debugger::Log(text);
}

}  // namespace Brelum::SerializerMed
