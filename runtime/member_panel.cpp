/*
 * Builds three independent aids. Inspect puts a root icon under a cell, walks the cell's
 * components through the type registry, keeps the members that match the wanted type, and circles
 * component icons around the root and member icons around their component. The item and legend
 * helpers build the nodes, and each icon carries a Transmitter holding the object and member name
 * it stands for. The picture loader decodes files into one shared texture, so a new load replaces
 * the picture that earlier users of it show. The zoom listener needs its source and event type set
 * before it subscribes.
 */
#include "runtime/member_panel.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "assembly/dispatcher_old.hpp"
#include "platform/camera.hpp"
#include "platform/image.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/storage.hpp"
#include "platform/text_mesh.hpp"
#include "persistence/serializer.hpp"
#include "recognisers/conf.hpp"
#include "runtime/check.hpp"
#include "runtime/converter.hpp"
#include "runtime/fractal.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/typing.hpp"

namespace Brelum {

// ---------------- Inspector ----------------

engine::Node* Inspector::item(const std::string& name, engine::Node* parent, const engine::TypeInfo* itemType,
                              engine::Object* object, const std::string& gene, float s) {
    engine::Node* n = engine::Node::Create(name, parent);
    auto* sr = n->AddComponent<engine::SpriteRenderer>();
    engine::Sprite* icon = Converter::Type2Sprite(itemType);
    sr->setSprite(icon);
    n->AddComponent<engine::BoxCollider>();
    auto* tr = n->AddComponent<Transmitter>();
    // Object and gene together point at one member; the root and component items pass an empty
    // gene, so they point at the object alone.
    tr->Cell = engine::Ref<engine::Object>(object);
    tr->Gene = gene;
    n->AddComponent<fractal>()->systemicOrder = fractal::_systemicLevel;
    // The icon's diagonal measures s.
    if (icon) {
        // With a local scale of 1, a diagonal of 4 and s = 0.1, the scale becomes 0.025. A zero
        // diagonal leaves the scale as it is, which avoids dividing by zero.
        const float diagonal = icon->bounds().size.magnitude();
        if (diagonal > 0) n->transform()->setLocalScale(n->transform()->localScale() * (s / diagonal));
    }
    return n;
}

void Inspector::legend(engine::Node* owner, const std::string& text, float s) {
    engine::Node* l = engine::Node::Create("Legend", owner);
    auto* tm = l->AddComponent<engine::TextMesh>();
    tm->text = text;
    tm->characterSize = CharacterSize;
    // A smaller CharacterSize is made up for by a larger font: 10 / 0.1 gives 100. A CharacterSize
    // of 0 gives a font size of 0 instead of a division by zero.
    tm->fontSize = CharacterSize != 0 ? static_cast<int>(std::nearbyint(FontSize / CharacterSize)) : 0;
    tm->anchor = engine::TextAnchor::MiddleCenter;
    tm->alignment = engine::TextAlignment::Center;
    l->AddComponent<fractal>()->systemicOrder = fractal::_systemicLevel;
    // Set in world coordinates, half of s above the owner. The legend is the owner's child, so it
    // follows when Circular later moves the owner.
    l->transform()->setPosition(owner->transform()->position() + engine::Vector3(0, s / 2, 0));
}

void Inspector::Inspect() {
    engine::Camera* cam = engine::Camera::main();
    // Ties the icon size to the main camera's view: IconSize 2 with an orthographic size of 5
    // gives s = 0.1. With no main camera s is 0.
    const float s = IconSize * (cam ? cam->orthographicSize : 0.0f) / 100.0f;
    engine::Node* c = cell.get();
    if (!c) return;
    t = type.empty() ? engine::Types::ObjectType() : Typing::GetType(type);

    engine::Node* rootItem = item(c->name() + " (Inspector)", c, c->typeInfo(), c, "", s);
    root = rootItem;

    // Taken first: the items are added below the inspected cell.
    const std::vector<engine::Component*> components = c->components();
    std::vector<engine::Ref<engine::Node>> componentItems;
    for (engine::Component* comp : components) {
        if (!engine::IsAlive(comp)) continue;
        const engine::TypeInfo* ct = comp->typeInfo();
        if (!ct) continue;  // unregistered: nothing can be reached by name

        struct Member {
            const engine::MemberInfo* m;
        };
        std::vector<Member> members;
        engine::Instance inst = engine::Instance::Of(comp);
        // The kind is compared as a whole, not bit by bit: 4 lists fields, 16 lists properties,
        // 191 lists both, and a sum such as 20 lists neither.
        if (field == Fields || field == Both)
            for (const engine::MemberInfo* f : ct->fields())
                if (f->isPublic() && !f->isStatic() && GetterSetter::isCompliant(f->type(), t)) members.push_back({f});
        if (field == Properties || field == Both)
            for (const engine::MemberInfo* p : ct->properties()) {
                // Indexed properties are left out because the read below passes no index.
                // Read-only ones are left out too, while fields face no such test.
                if (!p->isPublic() || p->isStatic() || !p->canWrite() || Serializer::isIndexed(p) ||
                    Serializer::isDeprecated(p->name()))
                    continue;
                if (!GetterSetter::isCompliant(p->type(), t)) continue;
                // Reads the property from the live component. Only properties are tested this way,
                // so a field holding null still gets an icon.
                if (Check::isNull(p->get(inst))) continue;  // holds no value now
                members.push_back({p});
            }
        // A component without matching members still gets its own icon when the component's type
        // itself matches.
        if (members.empty() && !GetterSetter::isCompliant(ct, t)) continue;

        engine::Node* ci = item(ct->fullName(), rootItem, ct, comp, "", s);
        componentItems.emplace_back(ci);
        // Each component gets its own circle of members, centred on its item. The members are
        // children of that item and go with it when the outer circle places it.
        DispatcherOld around;
        around.root = ci;
        around.size = s;
        for (const Member& mb : members) {
            engine::Node* mi = item(mb.m->name(), ci, mb.m->type(), comp, mb.m->name(), s);
            legend(mi, mb.m->name(), s);
            around.Items.emplace_back(mi);
        }
        around.Circular();
    }
    DispatcherOld layout;
    layout.root = rootItem;
    layout.Items = componentItems;
    layout.size = s;
    layout.Circular();
    if (debug) engine::Log::Info("Inspected " + c->name());
}

// ---------------- Images ----------------

engine::Texture2D* Images::texture() {
    static engine::Ref<engine::Texture2D> tex;
    // The texture is created at the first call, and again if the reference no longer yields one.
    if (!tex.get()) tex = engine::Texture2D::Create(2400, 1820);
    return tex.get();
}

engine::Texture2D* Images::createMiniature(const std::string& path) {
    engine::Texture2D* tex = texture();
    // An empty path loads nothing and hands back the shared texture. A failed read or decode also
    // returns it, after logging the error, so the result does not tell success from failure.
    if (path.empty()) return tex;
    std::optional<std::string> bytes = engine::Storage::ReadAllBytes(path);
    tex->filterMode = 2;  // trilinear
    if (!bytes || !engine::ImageConversion::LoadImage(tex, *bytes))
        engine::Log::Error("Not a picture: " + path);
    return tex;
}

void Images::afficheImage() {
    engine::Text* text = ltext.get();
    if (text) text->setText("AVANT ");
    if (!engine::Storage::DirectoryExists(cameraFolder)) return;
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(cameraFolder, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path().string());
    // Directory iteration has no guaranteed order; sorting makes the first and second file the
    // same on each run over the same folder.
    std::sort(files.begin(), files.end());
    if (text) text->setText(std::to_string(files.size()) + " images , ");
    if (files.empty()) return;
    if (text) text->setText(text->text() + files[0]);
    if (files.size() < 2) return;  // the second file is the one shown
    engine::Texture2D* tex = createMiniature(files[1]);
    engine::Node* target = s.get();
    engine::Image* image = target ? target->GetComponent<engine::Image>() : nullptr;
    if (image) image->setSprite(engine::Sprite::Create(tex, engine::Rect(0, 0, 2400, 1820), {0.5f, 0}, 1));
}

// ---------------- OnZoomEvent ----------------

void OnZoomEvent::join() {
    // Subscribe takes no arguments, so the source and the event type have to be in place before it
    // is called.
    source = engine::Ref<Trigger>(Analytics::Design::Get<Trigger>());
    type = Events::Zoom;
    Subscribe();
}

void OnZoomEvent::OnEnable() { join(); }

void OnZoomEvent::Start() {
    // The design cell's trigger may not have been found at the enable step; this second attempt
    // runs only in that case, so a listener with a source does not subscribe twice.
    if (!source.get()) join();
}

ENGINE_TYPE(Inspector, engine::Component) {
    r.field("cell", &Inspector::cell)
        .field("type", &Inspector::type)
        .field("field", &Inspector::field)
        .field("IconSize", &Inspector::IconSize)
        .field("FontSize", &Inspector::FontSize)
        .field("CharacterSize", &Inspector::CharacterSize)
        .field("root", &Inspector::root)
        .field("debug", &Inspector::debug)
        .field("t", &Inspector::t)
        .method("Inspect", &Inspector::Inspect);
}

ENGINE_TYPE(OnZoomEvent, OnEvent) {}

ENGINE_TYPE(Images, engine::NoBase) {
    // The unary plus turns the lambda into a plain function pointer, and the lambda wraps the raw
    // texture pointer in a reference for the registry.
    r.field("ltext", &Images::ltext)
        .field("s", &Images::s)
        .staticProperty("texture", +[]() { return engine::Ref<engine::Texture2D>(Images::texture()); })
        .method("createMiniature", &Images::createMiniature)
        .method("afficheImage", &Images::afficheImage);
}

}  // namespace Brelum
