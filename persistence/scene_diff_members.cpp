/*
 * Turns a component type into the list of members a scene diff compares, then narrows that list to
 * what may be set on one live component. PlanOf looks at the type alone, so one plan can serve
 * every component of that type. What depends on a cell's place in the hierarchy waits for
 * IsPlaceholder, which RestorableMembers calls per component.
 */
#include "persistence/scene_diff_members.hpp"

#include <string_view>

#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "platform/url_escape.hpp"
#include "runtime/binder.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"

namespace Brelum::SceneDiff {

namespace {

bool IsOrDerives(const engine::TypeInfo* t, const engine::TypeInfo* base) {
    return t && base && (t == base || t->isSubclassOf(base));
}

// Also turns down null, so the helpers in PlanOf can pass on the result of a name lookup that
// found nothing.
bool Recordable(const engine::MemberInfo* m) { return m && m->canRead() && !m->isIndexed() && !m->isSecret(); }

}  // namespace

MemberPlan PlanOf(const engine::TypeInfo* type) {
    MemberPlan plan;
    plan.type = type;
    if (!type) {
        plan.skip = true;  // a class the registry does not know: nothing of it can be named
        return plan;
    }
    // Set before any branch: the writer dereferences the name unchecked for every plan that is not
    // skipped.
    plan.indexName = engine::Url::Escape(type->fullName());
    auto addField = [&](const engine::MemberInfo* m) {
        if (Recordable(m)) plan.members.push_back({engine::MemberAccessor(m), true});
    };
    auto addProperty = [&](std::string_view name) {
        if (const engine::MemberInfo* p = type->property(name); Recordable(p))
            plan.members.push_back({engine::MemberAccessor(p), false});
    };
    // An exact match, unlike the tests below: a type derived from Transform goes on to the later
    // branches.
    if (type == engine::TypeOf<engine::Transform>()) {
        plan.transform = true;
    } else if (IsOrDerives(type, engine::TypeOf<engine::RectTransform>()) ||
               IsOrDerives(type, engine::TypeOf<Identity>())) {
        plan.skip = true;
    } else if (IsOrDerives(type, engine::TypeOf<fractal>())) {
        for (const char* name : {"decoration", "isAliveWhen", "transparent", "decorative", "systemicOrder"})
            addField(type->field(name));
    } else {
        for (const engine::MemberInfo* f : type->fields())
            if (f->isPublic()) addField(f);
        // These tests are independent, not a chain: a type that matches several gets the members
        // of each. Fields named here are added without the isPublic test.
        if (IsOrDerives(type, engine::TypeOf<Binder>())) addField(type->field("content"));
        if (IsOrDerives(type, engine::TypeOf<engine::InputField>()))
            for (const char* name : {"text", "pointSize", "fontAsset"}) addProperty(name);
        if (IsOrDerives(type, engine::TypeOf<engine::Text>())) {
            for (const char* name : {"fontStyle", "alignment", "color"}) addProperty(name);
            // Kept out of members because the type cannot tell whether a text is a placeholder.
            if (const engine::MemberInfo* p = type->property("text"); Recordable(p))
                plan.placeholderText = {engine::MemberAccessor(p), false};
        }
        if (IsOrDerives(type, engine::TypeOf<engine::BoxCollider>()))
            for (const char* name : {"size", "center"}) addProperty(name);
        if (IsOrDerives(type, engine::TypeOf<engine::SpriteRenderer>()))
            for (const char* name : {"sprite", "color"}) addProperty(name);
    }
    return plan;
}

bool IsPlaceholder(const engine::Component* text) {
    // A missing link at any level gives false. With cells A > B > C and the text on C, only an
    // input field on A counts, and its placeholder must be this very component.
    const engine::Node* cell = engine::IsAlive(text) ? text->node() : nullptr;
    const engine::Node* parent = cell ? cell->parent() : nullptr;
    const engine::Node* grand = parent ? parent->parent() : nullptr;
    const auto* field = grand ? grand->GetComponent<engine::InputField>() : nullptr;
    return field && field->placeholder.get() == text;
}

std::vector<const engine::MemberInfo*> RestorableMembers(const MemberPlan& plan, const engine::Component* component) {
    std::vector<const engine::MemberInfo*> out;
    if (plan.skip || plan.transform || !engine::IsAlive(component)) return out;
    auto add = [&](const PlanMember& m) {
        const engine::MemberInfo* info = m.accessor.member();
        // Tested here and not in PlanOf, so a read-only member is still compared and recorded, but
        // not restored.
        if (info && info->canWrite() && !info->isStatic() && !info->isConst()) out.push_back(info);
    };
    for (const PlanMember& m : plan.members) add(m);
    if (plan.placeholderText.accessor && IsPlaceholder(component)) add(plan.placeholderText);
    return out;
}

}  // namespace Brelum::SceneDiff
