#include "assembly/switch_camera.hpp"

#include <algorithm>

#include "platform/physics.hpp"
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

void SwitchCamera::Switch(engine::Camera* cam, bool active) {
    if (!cam) return;
    if (active) {
        if (cam->depth >= 0) cam->depth = static_cast<float>(++depth);
        cam->node()->setTag("MainCamera");
        main = cam;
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
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->depth > b->depth; });
    activeCameras = std::move(list);
}

void SwitchCamera::Trig() {
    if (debug) Debugger::Log("Camera Swicth", node());
    screens.push_back(trigger_);
    depth = 0;
    engine::Camera* own = camera_.get();
    for (const auto& c : cameras)
        if (c.get() && c.get() != own) Switch(c.get(), false);
    Switch(own, true);
    RebuildActiveCameras();
    if (debug) Debugger::Log(">> Camera Still Activated", node());
}

bool SwitchCamera::IsColliderOnMainCamera(const engine::BoxCollider* collider) {
    engine::Camera* cam = main.get();
    if (!cam || !engine::IsAlive(collider)) return false;
    engine::Vector3 L = cam->ViewportToWorldPoint({0, 0, 0});
    engine::Vector3 U = cam->ViewportToWorldPoint({1, 1, 0});
    engine::Bounds b = collider->bounds();
    return b.max().x > L.x && b.max().y > L.y && b.min().x < U.x && b.min().y < U.y;
}

ENGINE_TYPE(SwitchCamera, Function) {
    r.method("Trig", &SwitchCamera::Trig);
}

}  // namespace Brelum
