/*
 * Shows screens by enabling cameras, and tells through which of them the pointer meets a cell.
 * OnEnable comes first: it caches the camera and trigger that Trig works with and registers the
 * camera in the shared list. Trig passes each camera it changes to Switch, then
 * RebuildActiveCameras takes a sorted snapshot for GetRenderedCamera; TurnOff calls Switch too but
 * takes no new snapshot. The statics are shared by all instances, so one switch can turn off
 * cameras that others registered.
 */
#include "assembly/switch_camera.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/align_camera.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/ui.hpp"
#include "runtime/ability.hpp"
#include "runtime/fractal.hpp"
#include "runtime/text.hpp"
#include "runtime/debugger.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

engine::Ref<engine::Camera> SwitchCamera::main;
std::optional<std::vector<engine::Ref<engine::Camera>>> SwitchCamera::activeCameras;
int SwitchCamera::depth = 0;
std::vector<engine::Ref<engine::Camera>> SwitchCamera::cameras;
std::vector<engine::Ref<Trigger>> SwitchCamera::screens;

void SwitchCamera::ResetStatics() {
    main.reset();
    activeCameras.reset();
    depth = 0;
    cameras.clear();
    screens.clear();
}

void SwitchCamera::OnEnable() {
    // Gives the pointer conversions a camera before the first Trig; once Switch has set `main`,
    // this lookup is skipped while that camera lives.
    if (!main.get()) {
        engine::Node* root = engine::Node::Find("root");
        if (root)
            if (auto* cam = root->GetComponent<engine::Camera>()) main = cam;
    }
    camera_ = GetComponent<engine::Camera>();
    if (camera_.get()) cameras.push_back(camera_);
    trigger_ = GetComponent<Trigger>();
}

void SwitchCamera::OnDestroy() {
    engine::Camera* cam = camera_.get();
    if (!cam) return;
    auto it = std::find_if(cameras.begin(), cameras.end(), [cam](const auto& r) { return r.get() == cam; });
    if (it != cameras.end()) cameras.erase(it);
}

void SwitchCamera::Switch(engine::Camera* cam, bool active, AlignCamera* align) {
    if (!engine::IsAlive(cam)) return;
    if (active) {
        // With depth at 2 the camera gets 3 and so lies over those switched on before it.
        if (cam->depth >= 0) cam->depth = static_cast<float>(++depth);
        if (!align || !align->viewPort.get()) {
            cam->node()->setTag("MainCamera");
            main = cam;
        } else {
            cam->node()->setTag("Untagged");
        }
    } else {
        if (cam->depth >= 0) cam->depth = 0;
        cam->node()->setTag("Untagged");
    }
    cam->setEnabled(active);
    for (engine::Node* child : cam->node()->children())
        if (engine::IsAlive(child) && child->name() == "BackAndroid") child->SetActive(active);
}

void SwitchCamera::RebuildActiveCameras() {
    std::vector<engine::Ref<engine::Camera>> list;
    for (const auto& c : cameras)
        if (c.get() && c->enabled()) list.push_back(c);
    // Depths 1, 3, -1 and 3 come out as 3, 3, 1, -1, the two 3s in the order they were registered.
    // Dead entries were left out above because this comparison reads through each ref.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->depth > b->depth; });
    activeCameras = std::move(list);
}

std::vector<SwitchCamera*> SwitchCamera::VisibleSwitches() const {
    std::vector<SwitchCamera*> out;
    engine::Camera* own = camera_.get();
    // Without a camera of its own a switch turns none on, though Trig still turns the clearable
    // ones off.
    if (!own) return out;
    for (SwitchCamera* s : own->node()->GetComponentsInChildren<SwitchCamera>(false)) {
        auto* f = s->GetComponent<fractal>();
        if (f && f->visible) out.push_back(s);
    }
    return out;
}

void SwitchCamera::Trig() {
    if (debug) Debugger::Log("Camera Swicth", node());
    if (trigger_.get()) screens.push_back(trigger_);
    engine::Camera* own = camera_.get();
    const bool clears = !own || Varevor::Ability_::CanImplicitly(own->node(), clear);
    // A new screen stacks from 1 again; a layer goes on from the current count, so over a screen
    // that used 1 and 2 it starts at 3.
    if (clears) depth = 0;
    // A snapshot: switching a camera runs enable steps that may register others.
    const std::vector<engine::Ref<engine::Camera>> registered = cameras;
    for (const auto& c : registered) {
        engine::Camera* cam = c.get();
        // Turning off comes before turning on: a camera belonging to both screens goes off and
        // then on with a fresh depth. The other way round, this pass would undo the cameras just
        // opened.
        if (clears && cam && Varevor::Ability_::IsImplicitly(cam->node(), clear)) Switch(cam, false);
        if (debug) Log(cam);
    }
    for (SwitchCamera* s : VisibleSwitches()) {
        // The list holds raw pointers, and switching or aligning an earlier entry may have
        // destroyed this one.
        if (!engine::IsAlive(s)) continue;
        AlignCamera* align = s->GetComponent<AlignCamera>();
        s->Switch(s->camera_.get(), true, align);
        if (engine::IsAlive(align)) align->Trig();
        if (debug) Log(s->camera_.get());
    }
    RebuildActiveCameras();
    if (debug) {
        Debugger::Log(">> Camera Still Activated", own ? own->node()->name() : std::string("none"), node());
        for (const auto& c : *activeCameras) Log(c.get());
    }
}

void SwitchCamera::Back() {
    // The screen showing is on top; the one before it is the way back.
    if (screens.size() < 2) return;
    const engine::Ref<Trigger> showing = screens.back();
    screens.pop_back();
    const engine::Ref<Trigger> previous = screens.back();
    screens.pop_back();
    // Counted after both pops. From [A, B], a push by A's switch gives [A], one more than the 0
    // left; if the size is still 0, [A, B] is put back.
    const size_t left = screens.size();
    if (Trigger* t = previous.get()) t->Trig();
    // The previous screen's switch pushes its trigger again. When nothing was
    // pushed (the trigger's gate or watchdog refused, or it switches nothing),
    // the way back is kept as it was.
    if (screens.size() == left) {
        screens.push_back(previous);
        screens.push_back(showing);
    }
}

void SwitchCamera::TurnOff() {
    engine::Camera* cam = GetComponent<engine::Camera>();
    if (!cam) return;
    // Its own camera goes off even when its fractal is not visible. No test of `clear` is made in
    // this method, unlike in Trig.
    Switch(cam, false);
    for (SwitchCamera* s : VisibleSwitches()) {
        if (!engine::IsAlive(s)) continue;
        s->Switch(s->camera_.get(), false);
        if (debug) Log(s->camera_.get());
    }
}

void SwitchCamera::Log(engine::Camera* cam) const {
    if (!engine::IsAlive(cam)) return;
    const float d = cam->depth;
    // Whole depths print without a fraction. The 1e9 limit keeps the cast within long long, and an
    // infinite or NaN depth goes to Cat.
    const std::string depthText =
        d == std::floor(d) && std::fabs(d) < 1e9f ? std::to_string(static_cast<long long>(d)) : Cat(d);
    Debugger::Log(Cat(">> ", cam->node()->name(), " [", depthText, "/", depth, "]"),
                  Cat("Can Clear ? ", Varevor::Ability_::CanImplicitly(cam->node(), clear),
                      " - Clearable ? ", Varevor::Ability_::IsImplicitly(cam->node(), clear)),
                  node());
}

bool SwitchCamera::IsColliderOnMainCamera(const engine::BoxCollider* collider) {
    engine::Camera* cam = main.get();
    if (!cam || !engine::IsAlive(collider)) return false;
    engine::Vector3 L = cam->ViewportToWorldPoint({0, 0, 0});
    engine::Vector3 U = cam->ViewportToWorldPoint({1, 1, 0});
    engine::Bounds b = collider->bounds();
    // Strict comparisons: with a view from x 0 to 10, a box from 10 to 12 just touches and counts
    // as outside.
    return b.max().x > L.x && b.max().y > L.y && b.min().x < U.x && b.min().y < U.y;
}

namespace {

// Half the cell's x-y extent in world units: its box collider's, else its
// interface rectangle's, else its (or a descendant's) first sprite's; zero.
engine::Vector3 HalfExtent(const engine::Node* cell) {
    if (auto* box = cell->GetComponent<engine::BoxCollider>())
        return cell->transform()->TransformVector(box->size() * 0.5f);
    if (auto* rect = cell->GetComponent<engine::RectTransform>())
        return rect->transform()->TransformVector(engine::Vector3(rect->sizeDelta.x, rect->sizeDelta.y, 0) * 0.5f);
    if (auto* sprite = cell->GetComponentInChildren<engine::SpriteRenderer>(false))
        if (engine::Sprite* s = sprite->sprite()) return sprite->transform()->TransformVector(s->bounds().size * 0.5f);
    // With a zero extent the strict test in GetRenderedCamera cannot hold, so such a cell meets no
    // camera.
    return engine::Vector3::zero();
}

}  // namespace

engine::Camera* SwitchCamera::GetRenderedCamera(const engine::Node* cell) {
    if (!activeCameras || !engine::IsAlive(cell)) return nullptr;
    engine::Engine* e = engine::Engine::current();
    if (!e) return nullptr;
    const engine::Vector3 pointer = e->service<engine::Input>().mousePosition();
    const engine::Vector3 C = cell->transform()->position();
    const engine::Vector3 E = HalfExtent(cell);
    for (const auto& ref : *activeCameras) {
        engine::Camera* cam = ref.get();
        if (!engine::IsAlive(cam)) continue;
        // The same pointer can fall on a different world point in each camera, so it is converted
        // anew per camera. A cell at x 5 with half extent 2 is hit for P.x between 3 and 7.
        const engine::Vector3 P = cam->ScreenToWorldPoint(pointer);
        if (C.x - E.x < P.x && P.x < C.x + E.x && C.y - E.y < P.y && P.y < C.y + E.y) return cam;
    }
    return nullptr;
}

void SwitchCamera::OnRenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) {
    FX* effect = transition.get();
    engine::Material* material = effect ? effect->fx.get() : nullptr;
    if (!material) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    effect->SetFX();
    engine::Graphics::Blit(source, destination, material);
}

ENGINE_TYPE(SwitchCamera, Function) {
    r.field("transition", &SwitchCamera::transition)
        .method("Trig", &SwitchCamera::Trig)
        .method("TurnOff", &SwitchCamera::TurnOff);
}

ENGINE_TYPE(Back, Function) {
    r.method("Trig", &Back::Trig);
}

}  // namespace Brelum
