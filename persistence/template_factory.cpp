/*
 * Fills scenes with cells made from data and builds the paths of template files. A factory run
 * clears the root, maps column names to indexes, then copies the template for each table row,
 * fills the copy's input fields and pauses for a frame. The browser gathers loaded objects of a
 * named type, makes a cell for each sprite and hands the cells to a grid for layout. Template
 * names are checked before they are joined to the data folder.
 */
#include "persistence/template_factory.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/dispatcher_old.hpp"
#include "geometry/sprite_fitting.hpp"
#include "platform/physics.hpp"
#include "platform/storage.hpp"
#include "platform/task.hpp"
#include "platform/ui.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"
#include "runtime/typing.hpp"

namespace Brelum {

using engine::Node;
using engine::Vector3;

// ---------------- Factory ----------------

engine::Task Factory::Do() {
    // A newer run takes over: this one stops before its next row.
    const int run = ++runs;
    // An empty table returns before the clearing below, so cells from an earlier run stay. The run
    // counter has already moved on, so an older run still stops.
    if (list.isNull() || list.empty()) {
        if (debug) Debugger::Log("Empty List", node());
        co_return;
    }
    // The children to destroy are listed before any copy is made, so copies added later in this
    // same frame are not among them.
    Clear(root.get());
    headers.clear();
    if (headed) {
        engine::List<std::string> names = list[0];
        for (size_t j = 0; j < names.size(); ++j) {
            const std::string name = names[j];
            // An existing entry is kept: with the columns "A", "B", "A" the name "A" stays at
            // index 0 and its repeat is not logged.
            if (headers.emplace(name, static_cast<int>(j)).second && debug)
                Debugger::Log(Cat("Header[", j, "] = ", name), node());
        }
    }
    const size_t first = headed ? 1 : 0;
    if (debug) Debugger::Log(Cat(list.size() - first, " items to produce"), node());
    // The table is taken as it stands now; rows added meanwhile wait for the next run.
    engine::List<engine::List<std::string>> table = list;
    const size_t count = table.size();
    // The run number is tested again after each pause, so an overtaken run leaves before it could
    // fill a cell using the newer run's headers.
    for (size_t i = first; i < count && run == runs; ++i) {
        engine::List<std::string> row = table[i];
        if (debug)
            for (size_t j = 0; j < row.size(); ++j) Debugger::Log(row[j], node());
        Node* model = Template.get();
        if (Check::isNull(model)) {
            Debugger::LogWarning("Factory Template is null", node());
            co_return;
        }
        Node* copy = Node::Instantiate(model, nullptr, true);
        if (!copy) co_return;
        copy->setName(model->name());
        copy->SetParent(root.get(), true);
        // Needs the parent set above, since the local scale is worked out from the parent's world
        // scale. The fields are filled next, before the cell's own trigger fires.
        Rescale(copy, model);
        SetField(copy, row);
        if (Trigger* t = copy->GetComponent<Trigger>()) t->Trig();
        co_await engine::NextFrame{};
    }
}

void Factory::Clear(Node* parent) {
    if (Check::isNull(parent)) return;
    for (Node* child : std::vector<Node*>(parent->children())) engine::Object::Destroy(child);
}

void Factory::SetField(Node* cell, const engine::List<std::string>& row) {
    if (Check::isNull(cell)) return;
    for (engine::InputField* field : cell->GetComponentsInChildren<engine::InputField>(false)) {
        // The field's present text is the lookup key. With "Price" at index 1, a field reading
        // "Price" gets row[1]. Once filled it no longer names its column, so each row needs a
        // fresh copy of the template.
        const std::string text = field->text();
        if (debug) Debugger::Log("J'ai trouvé un champ " + text, node());
        if (auto it = headers.find(text); it != headers.end()) {
            field->setText(row[static_cast<size_t>(it->second)]);
        } else if (debug) {
            Debugger::LogWarning("Aucune info \"" + text + "\" dans la base de données", node());
        }
        if (Trigger* t = field->node()->GetComponent<Trigger>()) t->Trig();
    }
}

void Factory::Rescale(Node* Target, Node* Model) {
    if (Check::isNull(Target) || Check::isNull(Model)) return;
    Vector3 scale = Model->transform()->lossyScale();
    // A model of world scale 2 under a parent of world scale 4 gives a local scale of 0.5; without
    // a parent the world scale is used as it is.
    if (Node* p = Target->parent()) scale = Dodovav::div(scale, p->transform()->lossyScale());
    Target->transform()->setLocalScale(scale);
}

// ---------------- Browser ----------------

Browser::Browser() : type(engine::TypeOf<engine::Sprite>()->storedName()) {}

void Browser::Trig() {
    const engine::TypeInfo* wanted = Typing::GetType(type);
    if (!wanted) {
        Debugger::LogWarning("Browser: no type named " + type, node());
        return;
    }
    // Every loaded object of the type: the engine's assets, then the components of the loaded scenes.
    std::vector<engine::Object*> found;
    if (auto* e = engine::Engine::current()) {
        for (engine::Object* o : e->service<engine::Assets>().all<engine::Object>())
            if (o->typeInfo() && o->typeInfo()->isAssignableTo(wanted)) found.push_back(o);
        if (wanted->isComponent())
            for (engine::Scene* s : e->scenes())
                for (Node* r : s->roots())
                    r->ForEachInSubtree([&](Node* n) {
                        for (engine::Component* c : n->components())
                            if (engine::IsAlive(c) && c->typeInfo() && c->typeInfo()->isAssignableTo(wanted))
                                found.push_back(c);
                    });
    }
    // The search is complete before the first cell is created, so components of the new cells
    // cannot turn up among the results.
    DispatcherOld grid;
    grid.root = root;
    grid.size = size;
    grid.Nrow = Ncol;
    for (engine::Object* o : found) {
        auto* sprite = dynamic_cast<engine::Sprite*>(o);
        if (!sprite) {
            // The cells made so far stay where they were made, without layout.
            Debugger::LogError(Cat("Browser: ", o->name(), " is not a sprite"), node());
            return;
        }
        grid.Items.emplace_back(CreateItem(sprite));
    }
    grid.Matrix();
}

Node* Browser::CreateItem(engine::Sprite* sprite) {
    Node* cell = Node::Create(sprite ? sprite->name() : std::string());
    auto* box = cell->AddComponent<engine::BoxCollider>();
    cell->AddComponent<engine::SpriteRenderer>()->setSprite(sprite);
    auto* f = cell->AddComponent<fractal>();
    cell->AddComponent<Trigger>();
    // Comes after the sprite is set, because the box is fitted to what the cell shows.
    ResetCollider::AlignColliderToVisual(box, cell, true, true, false, true, true, 0);
    if (Node* r = root.get())
        if (fractal* rf = r->GetComponent<fractal>()) f->systemicOrder = rf->systemicOrder;
    const Vector3 s = sprite ? sprite->bounds().size : Vector3::zero();
    const float largest = std::max({s.x, s.y, s.z});
    // A sprite of 4 by 2 with a size of 1 gives the factor 0.25, so its larger side becomes 1. A
    // zero extent would divide by zero, and an infinite one would shrink the cell to nothing.
    if (largest > 0 && std::isfinite(largest)) {
        cell->transform()->setLocalScale(cell->transform()->localScale() * (size / largest));
    } else {
        // A picture of no size cannot be brought to `size`: the cell keeps its scale.
        Debugger::LogWarning(Cat("Browser: ", cell->name(), " has no size"), node());
    }
    return cell;
}

void Browser::Clear() {
    Node* r = root.get();
    if (Check::isNull(r)) return;
    // Destruction takes effect at once and changes the child list, so the loop walks a copy.
    for (Node* child : std::vector<Node*>(r->children())) engine::Object::DestroyImmediate(child);
}

// ---------------- LoadTemplate ----------------

bool LoadTemplate::IsPlainName(const std::string& name) {
    if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return false;
    // A drive letter ("C:") also makes a name absolute where such names exist.
    if (name.size() >= 2 && name[1] == ':') return false;
    // Cuts the name at both kinds of slash and refuses a step that is exactly two dots: "a/../b"
    // is refused, "a..b" passes. An empty name is one empty step and passes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

void LoadTemplate::Trig() {
    if (!IsPlainName(template_)) {
        // Drops the path of an earlier call, so a refused name does not leave it in use.
        templatepath.clear();
        Debugger::LogWarning("Template name must be a file name inside the templates folder: " + template_, node());
        return;
    }
    templatepath = engine::Engine::get().service<engine::Storage>().readOnlyDataPath() + "/Templates/" + template_;
}

// ---------------- registration ----------------

ENGINE_TYPE(Factory, PFunction) {
    r.field("list", &Factory::list)
        .field("headed", &Factory::headed)
        .field("Template", &Factory::Template)
        .field("root", &Factory::root)
        .field("offset", &Factory::offset)
        .field("size", &Factory::size)
        .method("Do", &Factory::Do)
        .method("Clear", &Factory::Clear);
}
ENGINE_TYPE(Browser, Function) {
    r.field("root", &Browser::root)
        .field("Ncol", &Browser::Ncol)
        .field("size", &Browser::size)
        .field("type", &Browser::type)
        .method("Trig", &Browser::Trig)
        .method("CreateItem", &Browser::CreateItem)
        .method("Clear", &Browser::Clear);
}
ENGINE_TYPE(LoadTemplate, Function) {
    // Registered without the underscore, which the member needs because "template" is a C++
    // keyword.
    r.field("template", &LoadTemplate::template_)
        .field("templatepath", &LoadTemplate::templatepath)
        .method("Trig", &LoadTemplate::Trig);
}

}  // namespace Brelum
