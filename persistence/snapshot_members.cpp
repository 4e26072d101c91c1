/*
 * Decides which members of a type go into a snapshot and how each is read and written.
 * Custom::GetMembers builds the list: fixed names for transforms and bounds, public instance
 * members for other types, then removals and additions by kind. Some additions are
 * pseudo-properties, static properties of Custom that act on the object in
 * Common::currentWorkingObject, which must therefore be set before they are read or written.
 * FastInvoke wraps one member and turns failed access into exceptions.
 */
#include "persistence/snapshot_members.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/asset_kinds.hpp"
#include "platform/camera.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/text_mesh.hpp"
#include "platform/ui.hpp"

namespace Brelum::SerializerMed {

using engine::MemberInfo;
using engine::TypeInfo;
using engine::TypeOf;

// ---------------- Common ----------------

bool Common::IsValidMember(const MemberInfo* member) {
    if (!member) return false;
    // The obsolete marker counts also when a base declares the member obsolete.
    for (const TypeInfo* t = member->declaringType(); t; t = t->base())
        for (const MemberInfo* own : t->ownMembers())
            if (own->name() == member->name() && own->kind() == member->kind() && own->isObsolete()) return false;
    // Still needed for a member without a declaring type, for which the walk above does not run at
    // all.
    if (member->isObsolete()) return false;
    // A property counts only if it can be both read and written, since a value must survive the
    // round trip; a field needs no such test.
    if (member->isProperty()) return member->canRead() && member->canWrite();
    return member->isField();
}

// Looks the member up again by name in its declaring type, fields before properties, so the result
// may be another object than the one passed in. Null when no valid member has that name.
const MemberInfo* Common::GetDeclaringMemberInfo(const MemberInfo* member) {
    if (!member || !member->declaringType()) return nullptr;
    const TypeInfo* declaring = member->declaringType();
    for (const auto* list : {&declaring->fields(), &declaring->properties()})
        for (const MemberInfo* m : *list)
            if (m->name() == member->name() && IsValidMember(m)) return m;
    return nullptr;
}

bool Common::IsAsset(const TypeInfo* type) {
    if (!type) return false;
    static const std::array<const TypeInfo*, 9> kinds = {
        TypeOf<engine::Sprite>(),         TypeOf<engine::Mesh>(),    TypeOf<engine::Material>(),
        TypeOf<engine::PhysicMaterial>(), TypeOf<engine::Font>(),    TypeOf<engine::TextFontAsset>(),
        TypeOf<engine::Texture>(),        TypeOf<engine::Texture2D>(), TypeOf<engine::Shader>()};
    // The match is exact: a type derived from a listed one is not an asset unless it is listed
    // itself.
    return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
}

// A value can be null in two ways: by its kind, or as an object value whose pointer is null. A
// zero or an empty text is not null here.
bool Common::IsNull(const engine::Value& value) {
    if (value.kind() == engine::Value::Kind::Null) return true;
    if (value.kind() == engine::Value::Kind::Object) return value.asObject() == nullptr;
    return false;
}

// ---------------- Custom::GetMembers ----------------

namespace {

// The type must not be null. Unlike the plain == tests in GetMembers, this also accepts types
// derived from the kind.
bool Is(const TypeInfo* type, const TypeInfo* kind) { return type == kind || type->isSubclassOf(kind); }

// Names that are not in the list are passed over, so one set of names can serve several kinds.
void Remove(std::vector<const MemberInfo*>& list, std::initializer_list<std::string_view> names) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const MemberInfo* m) {
                                  return std::find(names.begin(), names.end(), m->name()) != names.end();
                              }),
               list.end());
}

bool Holds(const std::vector<const MemberInfo*>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(), [&](const MemberInfo* m) { return m->name() == name; });
}

}  // namespace

// The name must be one registered for Custom at the end of the file, because callers put the
// result into their list without testing it.
const MemberInfo* Custom::Pseudo(const char* name) { return TypeOf<Custom>()->property(name); }

// Works in stages: a base list, then changes by kind, and last the enabled flag if it is not there
// yet. A null type gives an empty list. The result is not passed through Common::IsValidMember
// here.
std::vector<const MemberInfo*> Custom::GetMembers(const TypeInfo* type) {
    std::vector<const MemberInfo*> list;
    if (!type) return list;
    // A name the type does not have is skipped without an error.
    auto named = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (const MemberInfo* m = type->member(n)) list.push_back(m);
    };
    const bool transform = type == TypeOf<engine::Transform>();
    const bool rect = type == TypeOf<engine::RectTransform>();
    if (transform) {
        named({"localPosition", "localRotation", "localScale"});
    } else if (rect) {
        named({"localPosition", "localRotation", "localScale", "sizeDelta", "pivot", "anchorMin", "anchorMax"});
    } else if (type == TypeOf<engine::Bounds>()) {
        // Centre and extents fix the whole box: centre 2 and extent 1 on an axis span 1 to 3.
        named({"center", "extents"});
    } else {
        for (const MemberInfo* f : type->fields())
            if (f->isPublic() && !f->isStatic() && !f->isSecret()) list.push_back(f);
        for (const MemberInfo* p : type->properties())
            if (p->isPublic() && !p->isStatic() && !p->isSecret()) list.push_back(p);
    }

    if (type == TypeOf<engine::LineRenderer>()) list.push_back(Pseudo("lineRendererPositions"));
    if (type == TypeOf<engine::Camera>())
        Remove(list, {"worldToCameraMatrix", "cullingMatrix", "projectionMatrix", "aspect"});
    if (Is(type, TypeOf<engine::Canvas>())) {
        Remove(list, {"overrideSorting"});
        // Stands in for the plain property removed above, because its setter has to rearrange the
        // hierarchy for a moment.
        list.push_back(Pseudo("canvasOverrideSorting"));
    }
    if (Is(type, TypeOf<engine::Renderer>()) || Is(type, TypeOf<engine::Collider>()))
        Remove(list, {"material", "materials"});
    if (Is(type, TypeOf<engine::Text>()) || Is(type, TypeOf<engine::TextMesh>()) ||
        Is(type, TypeOf<engine::InputField>()))
        Remove(list, {"fontSharedMaterials", "selectionAnchorPosition", "selectionFocusPosition", "caretPosition",
                      "fontMaterials", "fontMaterial"});
    // Setting this one switches the text's enabled flag and then throws PostApplyException, unlike
    // an ordinary member.
    if (Is(type, TypeOf<engine::Text>())) list.push_back(Pseudo("enableScreenText"));
    if (Is(type, TypeOf<engine::InputField>())) Remove(list, {"shouldHideMobileInput", "shouldHideSoftKeyboard"});
    if (Is(type, TypeOf<engine::MeshFilter>())) Remove(list, {"mesh"});

    // The two transform kinds have no enabled flag, although the component base declares one.
    if (!transform && !rect && !Holds(list, "enabled"))
        if (const MemberInfo* e = type->property("enabled"); e && e->isPublic() && !e->isStatic()) list.push_back(e);
    return list;
}

// ---------------- the pseudo-properties ----------------

namespace {

template <class T>
T* Working(const char* property) {
    // The cast also accepts objects derived from T. Anything else, null included, ends in the
    // exception below, so callers can use the result without a null test.
    auto* o = dynamic_cast<T*>(Common::currentWorkingObject.asObject());
    if (!o)
        throw std::runtime_error(std::string(property) + " is used on " +
                                 (Common::currentWorkingObject.isNull() ? std::string("none")
                                                                        : Common::currentWorkingObject.ToString()) +
                                 ", which is not a " + TypeOf<T>()->name());
    return o;
}

// Puts back, whatever happens, what the override-sorting procedure changed.
class CanvasNesting {
public:
    // Only records the present state; nothing changes until Apply. The canvas must have a node,
    // which setCanvasOverrideSorting checks first.
    explicit CanvasNesting(engine::Canvas* canvas) : canvas_(canvas), cell_(canvas->node()) {
        parent_ = cell_->parent();
        sibling_ = cell_->siblingIndex();
        active_ = cell_->activeSelf();
        for (engine::Component* c : cell_->components())
            if (engine::IsAlive(c) && IsScript(c) && c->hasEnabledFlag()) scripts_.push_back({c, c->enabled()});
        for (engine::Node* child : cell_->children())
            if (engine::IsAlive(child)) children_.push_back({child, child->activeSelf()});
    }
    // Sets overrideSorting while the canvas is enabled, active and nested under another canvas.
    void Apply() {
        temporary_ = engine::Node::Create("Canvas Override Sorting");
        temporary_->AddComponent<engine::Canvas>();
        // Scripts and children are switched off before the cell is activated below, so that
        // activating it does not wake them for this short detour.
        for (auto& [c, on] : scripts_) c->setEnabled(false);
        for (auto& [child, on] : children_) child->SetActive(false);
        cell_->SetParent(temporary_.get(), false);
        canvas_->setEnabled(true);
        cell_->SetActive(true);
        canvas_->overrideSorting = true;
    }
    // Also runs when Apply throws partway, so each reference is tested before use. The cell has to
    // leave the temporary parent before that parent is destroyed, or it would be destroyed along
    // with it.
    ~CanvasNesting() {
        if (engine::Node* cell = cell_.get()) {
            cell->SetParent(parent_.get(), false);
            cell->SetSiblingIndex(sibling_);
        }
        for (auto& [c, on] : scripts_)
            if (engine::Component* s = c.get()) s->setEnabled(on);
        if (engine::Node* cell = cell_.get()) cell->SetActive(active_);
        for (auto& [child, on] : children_)
            if (engine::Node* n = child.get()) n->SetActive(on);
        if (engine::Node* t = temporary_.get()) engine::Object::DestroyImmediate(t);
    }

private:
    // The system's own components (not the engine's).
    static bool IsScript(const engine::Component* c) {
        const TypeInfo* t = c->typeInfo();
        // A component without type information does not count as a script and keeps its flag
        // during the procedure.
        return t && t->library() != "engine";
    }
    engine::Canvas* canvas_;
    // References rather than plain pointers, since a cell, child or script may be gone by the time
    // the state is put back.
    engine::Ref<engine::Node> cell_, parent_, temporary_;
    int sibling_ = 0;
    bool active_ = true;
    std::vector<std::pair<engine::Ref<engine::Component>, bool>> scripts_;
    std::vector<std::pair<engine::Ref<engine::Node>, bool>> children_;
};

}  // namespace

engine::Array<engine::Vector3> Custom::getLineRendererPositions() {
    auto* line = Working<engine::LineRenderer>("lineRendererPositions");
    const std::vector<engine::Vector3>& ps = line->positions();
    engine::Array<engine::Vector3> out(ps.size());
    for (size_t i = 0; i < ps.size(); ++i) out.Set(i, ps[i]);
    return out;
}

void Custom::setLineRendererPositions(engine::Array<engine::Vector3> positions) {
    auto* line = Working<engine::LineRenderer>("lineRendererPositions");
    // The count is set first so that every index written below exists. It also drops surplus
    // points: a line of five given three ends with three.
    line->setPositionCount(positions.Length());
    for (int i = 0; i < positions.Length(); ++i) line->SetPosition(i, positions[static_cast<size_t>(i)]);
}

bool Custom::getCanvasOverrideSorting() { return Working<engine::Canvas>("canvasOverrideSorting")->overrideSorting; }

void Custom::setCanvasOverrideSorting(bool on) {
    auto* canvas = Working<engine::Canvas>("canvasOverrideSorting");
    // Setting false does nothing and leaves the canvas's present value.
    if (!on || !canvas->node()) return;
    // The destructor puts the hierarchy back when this function ends, also through an exception.
    CanvasNesting nesting(canvas);
    nesting.Apply();
}

bool Custom::getEnableScreenText() { return Working<engine::Text>("enableScreenText")->enabled(); }

void Custom::setEnableScreenText(bool on) {
    Working<engine::Text>("enableScreenText")->setEnabled(on);
    // Thrown after every set that worked, so code that sets this member must expect it. The
    // enabled flag already has its new value by then.
    throw PostApplyException();
}

// ---------------- FastInvoke ----------------

FastInvoke::FastInvoke(const MemberInfo* member) : memberInfo(member) {
    if (!member) throw std::invalid_argument("Must initialize with a non-null Field or Property");
    // Any other kind of member gives an object without accessors; its Get and Set then throw "no
    // accessor".
    if (!member->isField() && !member->isProperty()) return;
    accessor_ = std::make_shared<engine::MemberAccessor>(member);
    const engine::TypeInfo* declaring = member->declaringType();
    // Marks members that Get(Instance) may read straight through rawGet: readable, neither static
    // nor indexed, and declared by an engine object type that has a downcast.
    direct_ = declaring && declaring->isEngineObject() && member->rawGet && member->canRead() && !member->isStatic() &&
              !member->isIndexed() && declaring->downcast_;
    // The lambdas hold the shared accessor and not `this`, so they stay valid when the FastInvoke
    // is copied or destroyed.
    auto accessor = accessor_;
    const bool isStatic = member->isStatic();
    m_getter = [accessor, isStatic](const engine::Value& object) {
        std::string error;
        engine::Instance at = isStatic ? engine::Instance{} : engine::Instance::Of(object);
        if (!isStatic && !at) throw std::runtime_error("no object to read '" + accessor->member()->name() + "' on");
        engine::Value v = isStatic ? accessor->member()->get(at, &error) : accessor->get(at, &error);
        // A read reports failure through the error text alone.
        if (!error.empty()) throw std::runtime_error(error);
        return v;
    };
    m_setter = [accessor, isStatic](engine::Value& object, const engine::Value& value) {
        std::string error;
        engine::Instance at = isStatic ? engine::Instance{} : engine::Instance::Of(object);
        if (!isStatic && !at) throw std::runtime_error("no object to set '" + accessor->member()->name() + "' on");
        bool ok = isStatic ? accessor->member()->set(at, value, &error) : accessor->set(at, value, &error);
        // A write reports failure by its result, perhaps without a text, hence the fallback
        // message.
        if (!ok) throw std::runtime_error(error.empty() ? "'" + accessor->member()->name() + "' cannot be set" : error);
    };
}

engine::Value FastInvoke::Get(const engine::Value& object) const {
    if (!m_getter) throw std::runtime_error("no accessor");
    return m_getter(object);
}

void FastInvoke::Set(engine::Value& object, const engine::Value& value) const {
    if (!m_setter) throw std::runtime_error("no accessor");
    m_setter(object, value);
}

// Does not use the stored getter: it tries the direct read first and otherwise asks the accessor.
engine::Value FastInvoke::Get(engine::Instance at) const {
    if (!accessor_) throw std::runtime_error("no accessor");
    const engine::TypeInfo* declaring = memberInfo->declaringType();
    // An engine object read through its own registered type: straight to the member's reader
    // (the writer asks each type's members on objects of exactly that type).
    if (direct_ && at.ptr && at.type && at.type->isEngineObject()) {
        // Remembers one derived type to save the subclass test. If a Collider member is read on
        // many BoxColliders, the first read makes the test and the next ones match by pointer;
        // another derived type takes over the slot.
        bool below = at.type == declaring || at.type == lastDerived_;
        if (!below && at.type->isSubclassOf(declaring)) {
            lastDerived_ = at.type;
            below = true;
        }
        // The stored pointer is untyped and must point to the engine::Object part, from which
        // downcast_ reaches the declaring type.
        if (below) return memberInfo->rawGet(*memberInfo, declaring->downcast_(static_cast<engine::Object*>(at.ptr)));
    }
    std::string error;
    // A static member is read with an empty instance, whatever `at` holds.
    engine::Value v = memberInfo->isStatic() ? memberInfo->get(engine::Instance{}, &error) : accessor_->get(at, &error);
    if (!error.empty()) throw std::runtime_error(error);
    return v;
}

// Writes have no direct route; only reads use the shortcut.
void FastInvoke::Set(engine::Instance at, const engine::Value& value) const {
    if (!accessor_) throw std::runtime_error("no accessor");
    std::string error;
    const bool ok = memberInfo->isStatic() ? memberInfo->set(engine::Instance{}, value, &error) : accessor_->set(at, value, &error);
    if (!ok) throw std::runtime_error(error.empty() ? "'" + memberInfo->name() + "' cannot be set" : error);
}

// ---------------- registry ----------------

ENGINE_TYPE(Common, engine::NoBase) {
    r.staticField("debug", &Common::debug).staticField("version", &Common::version);
}
ENGINE_ENUM(Common::SpecialType) {
    r.value("Null", Common::SpecialType::Null)
        .value("Skip", Common::SpecialType::Skip)
        .value("Json", Common::SpecialType::Json);
}
ENGINE_TYPE(Custom, engine::NoBase) {
    // These names must match the strings given to Pseudo in GetMembers. The properties are static
    // because they find their target in Common::currentWorkingObject, so no Custom object is
    // needed.
    r.staticProperty("lineRendererPositions", &Custom::getLineRendererPositions, &Custom::setLineRendererPositions,
                     engine::MemberFlags::NonPublic)
        .staticProperty("canvasOverrideSorting", &Custom::getCanvasOverrideSorting, &Custom::setCanvasOverrideSorting,
                        engine::MemberFlags::NonPublic)
        .staticProperty("enableScreenText", &Custom::getEnableScreenText, &Custom::setEnableScreenText,
                        engine::MemberFlags::NonPublic);
}

}  // namespace Brelum::SerializerMed
