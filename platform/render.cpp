/*
 * Stores headless rendering data in memory and works out, once per frame, which renderers the
 * cameras can see. Assets are created through the engine's Assets service, which owns them, while
 * materials, sprites and renderers hold references that read as null once the target is destroyed.
 * Renderers join the render service's list when enabled and leave it when disabled, and they
 * supply world boxes built from their mesh, sprite or line points. The pass copies that list,
 * tests the boxes camera by camera, fills the camera images, and then reports changes of
 * visibility. Callbacks run in the middle of the pass and may destroy or disable things, so
 * liveness is checked again between steps.
 */
#include "platform/render.hpp"

#include <algorithm>
#include <cmath>

#include "platform/camera.hpp"
#include "platform/log.hpp"

namespace engine {

// ---------------- assets ----------------

void Assets::release(Object* o) {
    // Searches by address in time linear in the number of assets. An object this service doesn't
    // own is ignored.
    for (auto it = owned_.begin(); it != owned_.end(); ++it)
        if (it->get() == o) {
            // Ownership is moved out before the erase. Erasing the slot first would delete the
            // object at once instead of passing it to the engine.
            std::unique_ptr<Object> p = std::move(*it);
            owned_.erase(it);
            Engine::get().release(std::move(p));
            return;
        }
}

void Asset::onDestroyObject() {
    // There may be no current engine, in which case nothing is handed over.
    if (Engine* e = Engine::current()) e->service<Assets>().release(this);
}

Texture::Texture(int w, int h) { Reinitialize(w, h); }

void Texture::Reinitialize(int w, int h) {
    // Negative sizes become 0, so the casts below can't turn them into huge counts. Both sides are
    // widened before multiplying because the product of two ints can overflow: 50000 by 50000 is
    // 2.5 billion.
    width_ = std::max(w, 0);
    height_ = std::max(h, 0);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), Color::clear());
}

Color Texture::GetPixel(int x, int y) const {
    // An empty texture has to leave before the clamps: with width 0 the upper limit would be -1,
    // below the lower one, which std::clamp doesn't allow.
    if (width_ == 0 || height_ == 0) return Color::clear();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Pixels lie row by row. In a texture 4 wide, (1, 2) is entry 2 * 4 + 1 = 9.
    return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Texture::SetPixel(int x, int y, Color c) {
    // Reads are clamped to the edge but writes are dropped, so a stray write never changes an edge
    // pixel.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Texture::SetPixels(const std::vector<Color>& px) {
    // A list of another length is refused whole, because pixel lookup relies on exactly width *
    // height entries.
    if (px.size() != pixels_.size()) {
        Log::Error("SetPixels: " + std::to_string(px.size()) + " colours for a texture of " +
                   std::to_string(pixels_.size()) + " pixels");
        return;
    }
    pixels_ = px;
}

Texture2D* Texture2D::Create(int w, int h) { return Engine::get().service<Assets>().create<Texture2D>(w, h); }

RenderTexture* RenderTexture::Create(int w, int h, int depth) {
    return Engine::get().service<Assets>().create<RenderTexture>(w, h, depth);
}

Sprite* Sprite::Create(Texture* texture, Rect rect, Vector2 pivot, float ppu) {
    Sprite* s = Engine::get().service<Assets>().create<Sprite>();
    s->texture_ = texture;
    s->rect_ = rect;
    // The pivot arrives as a fraction and is stored in pixels: (0.5, 0.5) on a 64 by 32 rectangle
    // becomes (32, 16).
    s->pivot_ = {pivot.x * rect.width, pivot.y * rect.height};
    // bounds() divides by this value, so zero, negative and NaN inputs fall back to 100.
    s->pixelsPerUnit_ = ppu > 0 ? ppu : 100.0f;
    if (texture) s->setName(texture->name());
    return s;
}

Bounds Sprite::bounds() const {
    float u = pixelsPerUnit_;
    Vector3 size{rect_.width / u, rect_.height / u, 0};
    // The centre is the offset from the pivot to the middle of the rectangle. For 64 by 32 pixels
    // at 100 per unit, a lower-left pivot gives (0.32, 0.16) and a central pivot gives (0, 0).
    Vector3 centre{(rect_.width / 2 - pivot_.x) / u, (rect_.height / 2 - pivot_.y) / u, 0};
    return {centre, size};
}

Mesh* Mesh::Create(std::string name) {
    Mesh* m = Engine::get().service<Assets>().create<Mesh>();
    m->setName(std::move(name));
    return m;
}

void Mesh::RecalculateBounds() {
    // With no vertices there is no first point to start from, so the box is reset to its default.
    if (vertices.empty()) {
        bounds_ = {};
    } else {
        Vector3 mn = vertices[0], mx = vertices[0];
        for (const Vector3& v : vertices) {
            mn = Vector3::Min(mn, v);
            mx = Vector3::Max(mx, v);
        }
        bounds_.SetMinMax(mn, mx);
    }
    touch();
}

// Sums the face normals at each vertex and normalizes at the end. The cross product's length is
// twice the triangle's area, so large triangles weigh more in the result. Vertices shared between
// triangles come out smooth; a hard edge needs separate vertices.
void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3{});
    // Written as t + 2 < size because size() - 2 would wrap round for a short list. One or two
    // leftover indices at the end are ignored.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        int n = vertexCount();
        // A triangle with an index outside the vertices is skipped whole, before it can read or
        // write past the arrays.
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        Vector3 fn = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += fn;
        normals[b] += fn;
        normals[c] += fn;
    }
    for (Vector3& v : normals) v = v.normalized();
    touch();
}

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    uv2.clear();
    uv3.clear();
    triangles.clear();
    colors.clear();
    bounds_ = {};
    touch();
}

// Stops at the first problem and describes it if the caller passed a string. An empty triangle
// list passes, and the string is left alone on success.
bool Mesh::Validate(std::string* error) const {
    if (triangles.size() % 3 != 0) {
        if (error) *error = "triangle list length " + std::to_string(triangles.size()) + " is not a multiple of 3";
        return false;
    }
    for (size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] < 0 || triangles[i] >= vertexCount()) {
            if (error)
                *error = "triangle index " + std::to_string(triangles[i]) + " at " + std::to_string(i) +
                         " is outside the " + std::to_string(vertexCount()) + " vertices";
            return false;
        }
    return true;
}

// The name stays as it was. The version is advanced rather than copied, so whoever watches this
// mesh sees a change whatever the source's number is.
void Mesh::CopyFrom(const Mesh& o) {
    vertices = o.vertices;
    normals = o.normals;
    uv = o.uv;
    uv2 = o.uv2;
    uv3 = o.uv3;
    triangles = o.triangles;
    colors = o.colors;
    bounds_ = o.bounds_;
    touch();
}

// ---------------- shaders and materials ----------------

namespace {
// The entries are references, so a destroyed shader leaves its name behind with a null value.
struct ShaderTable {
    std::map<std::string, Ref<Shader>> byName;
};
ShaderTable& shaderTable() {
    // One table per engine: shaders are engine assets.
    struct PerEngine : Service {
        ShaderTable t;
    };
    return Engine::get().service<PerEngine>().t;
}
}  // namespace

Shader* Shader::Register(const std::string& name, int queue) {
    ShaderTable& t = shaderTable();
    auto it = t.byName.find(name);
    // A live shader is updated in place, so materials already using it pick up the new queue. A
    // name whose shader was destroyed falls through and gets a new one.
    if (it != t.byName.end() && it->second) {
        it->second->renderQueue = queue;
        return it->second.get();
    }
    Shader* s = Engine::get().service<Assets>().create<Shader>();
    s->setName(name);
    s->renderQueue = queue;
    t.byName[name] = s;
    return s;
}

Shader* Shader::Find(const std::string& name) {
    static const std::pair<const char*, int> builtIn[] = {
        {"Standard", RenderQueue::Geometry},        {"Unlit/Color", RenderQueue::Geometry},
        {"Unlit/Texture", RenderQueue::Geometry},   {"Unlit/Transparent", RenderQueue::Transparent},
        {"Sprites/Default", RenderQueue::Transparent}, {"UI/Default", RenderQueue::Transparent},
        {"Hidden/BlitCopy", RenderQueue::Overlay},
    };
    ShaderTable& t = shaderTable();
    auto it = t.byName.find(name);
    // A listed name is answered from the table even when its shader has been destroyed, which
    // gives null. Only Register puts a new shader under such a name.
    if (it != t.byName.end()) return it->second.get();
    // Built-in shaders are created the first time they are asked for, then found in the table.
    for (const auto& [n, q] : builtIn)
        if (name == n) return Register(name, q);
    return nullptr;
}

Material::Material() { setName("Material"); }

Material* Material::Create(Shader* shader) {
    Material* m = Engine::get().service<Assets>().create<Material>();
    m->shader_ = shader;
    if (shader) m->setName(shader->name());
    return m;
}

// The property table is copied, so later changes to either material don't reach the other. The
// shader and any textures are still shared by reference.
Material* Material::Create(const Material& source) {
    Material* m = Engine::get().service<Assets>().create<Material>();
    m->shader_ = source.shader_;
    m->renderQueue_ = source.renderQueue_;
    m->props_ = source.props_;
    m->setName(source.name());
    return m;
}

int Material::renderQueue() const {
    // Any negative value means "not set", so 0 counts as a queue of the material's own. With the
    // shader missing or destroyed, the answer is Geometry.
    if (renderQueue_ >= 0) return renderQueue_;
    if (Shader* s = shader_.get()) return s->renderQueue;
    return RenderQueue::Geometry;
}

// Replaces the whole property table, dropping names the source lacks. The shader, queue and name
// are kept.
void Material::CopyPropertiesFrom(const Material& o) { props_ = o.props_; }

float Material::GetFloat(const std::string& n) const {
    auto it = props_.find(n);
    if (it == props_.end()) return 0;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    // Numbers convert between the two kinds on reading; a property of any other kind reads as 0.
    if (auto* i = std::get_if<int>(&it->second)) return static_cast<float>(*i);
    return 0;
}

int Material::GetInt(const std::string& n) const {
    auto it = props_.find(n);
    if (it == props_.end()) return 0;
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    // The cast drops the fraction, so 2.7 reads as 2 and -2.7 as -2.
    if (auto* f = std::get_if<float>(&it->second)) return static_cast<int>(*f);
    return 0;
}

Color Material::GetColor(const std::string& n) const {
    auto it = props_.find(n);
    if (it == props_.end()) return Color::white();
    if (auto* c = std::get_if<Color>(&it->second)) return *c;
    // Colours and vectors are interchangeable on reading, with x, y, z, w standing for r, g, b, a.
    if (auto* v = std::get_if<Vector4>(&it->second)) return {v->x, v->y, v->z, v->w};
    return Color::white();
}

Vector4 Material::GetVector(const std::string& n) const {
    auto it = props_.find(n);
    if (it == props_.end()) return {};
    if (auto* v = std::get_if<Vector4>(&it->second)) return *v;
    if (auto* c = std::get_if<Color>(&it->second)) return {c->r, c->g, c->b, c->a};
    return {};
}

Texture* Material::GetTexture(const std::string& n) const {
    auto it = props_.find(n);
    if (it == props_.end()) return nullptr;
    if (auto* t = std::get_if<Ref<Texture>>(&it->second)) return t->get();
    return nullptr;
}

// ---------------- renderers ----------------

Bounds TransformBounds(const Matrix4x4& m, const Bounds& local) {
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents();
    // Each world half-size is the sum of the local ones weighted by the absolute matrix row, which
    // gives the same box as transforming all eight corners. Half-sizes (1, 2, 0) turned 90 degrees
    // about z become (2, 1, 0). Without the absolute values, opposite signs would cancel and
    // shrink the box.
    Vector3 out;
    for (int row = 0; row < 3; ++row)
        out[row] = std::fabs(m.at(row, 0)) * e.x + std::fabs(m.at(row, 1)) * e.y + std::fabs(m.at(row, 2)) * e.z;
    return {c, out * 2.0f};
}

// Fallback for renderers with nothing to measure: a box of no size at the node's position, which
// can still be tested for visibility.
Bounds Renderer::bounds() const {
    Transform* t = transform();
    return {t ? t->position() : Vector3{}, Vector3{}};
}

Material* Renderer::sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0].get(); }

void Renderer::setSharedMaterial(Material* m) {
    if (materials_.empty())
        materials_.push_back(m);
    else
        materials_[0] = m;
    // The slot now holds a shared material again, so the next material() call makes a new copy.
    // Slots after the first are not touched.
    ownCopy_ = false;
}

Material* Renderer::material() {
    Material* shared = sharedMaterial();
    // Only the first call copies; later calls return what slot 0 holds. With no shared material,
    // the copy starts from the "Standard" shader.
    if (!ownCopy_) {
        Material* copy = shared ? Material::Create(*shared) : Material::Create(Shader::Find("Standard"));
        if (shared) copy->setName(shared->name() + " (Instance)");
        if (materials_.empty())
            materials_.push_back(copy);
        else
            materials_[0] = copy;
        ownCopy_ = true;
        return copy;
    }
    return shared;
}

void Renderer::setMaterial(Material* m) {
    setSharedMaterial(m);
    // Must follow setSharedMaterial, which clears the flag. A material given here counts as the
    // renderer's own, so material() returns it without copying; after null, material() creates
    // one.
    ownCopy_ = m != nullptr;
}

std::vector<Material*> Renderer::sharedMaterials() const {
    std::vector<Material*> out;
    for (const auto& r : materials_) out.push_back(r.get());
    return out;
}

void Renderer::setSharedMaterials(const std::vector<Material*>& ms) {
    materials_.clear();
    for (Material* m : ms) materials_.push_back(m);
    ownCopy_ = false;
}

void Renderer::OnEnable() {
    Engine::get().service<RenderService>().add(this);
    registered_ = true;
}

void Renderer::OnDisable() {
    // The engine may already be gone when this runs, so the service is reached through current()
    // rather than get().
    if (registered_)
        if (Engine* e = Engine::current()) e->service<RenderService>().remove(this);
    registered_ = false;
    if (visible_) {
        visible_ = false;
    }
}

void Renderer::OnDestroy() {}

Mesh* MeshFilter::mesh() {
    // The shared mesh is copied before it is handed out, so edits made through the result leave
    // other users of that mesh unchanged.
    if (!own_) {
        Mesh* copy = Mesh::Create(mesh_ ? mesh_->name() + " Instance" : std::string("Mesh"));
        if (Mesh* m = mesh_.get()) copy->CopyFrom(*m);
        mesh_ = copy;
        own_ = true;
    }
    return mesh_.get();
}

Bounds MeshRenderer::bounds() const {
    Transform* t = transform();
    MeshFilter* f = GetComponent<MeshFilter>();
    Mesh* m = f ? f->sharedMesh() : nullptr;
    if (!t || !m) return Renderer::bounds();
    // Uses the box stored in the mesh, so edited vertices count only after RecalculateBounds or
    // setBounds.
    return TransformBounds(t->localToWorldMatrix(), m->bounds());
}

Bounds SpriteRenderer::bounds() const {
    Transform* t = transform();
    Sprite* s = sprite_.get();
    if (!t || !s) return Renderer::bounds();
    return TransformBounds(t->localToWorldMatrix(), s->bounds());
}

void LineRenderer::SetPosition(int i, Vector3 p) {
    // Setting a point never lengthens the line; the count has to be set first.
    if (i < 0 || i >= positionCount()) {
        Log::Error("LineRenderer.SetPosition: index " + std::to_string(i) + " out of " +
                   std::to_string(positionCount()) + " positions");
        return;
    }
    positions_[static_cast<size_t>(i)] = p;
}

Vector3 LineRenderer::GetPosition(int i) const {
    if (i < 0 || i >= positionCount()) return {};
    return positions_[static_cast<size_t>(i)];
}

Bounds LineRenderer::bounds() const {
    Transform* t = transform();
    if (positions_.empty()) return Renderer::bounds();
    Bounds b;
    bool first = true;
    for (Vector3 p : positions_) {
        Vector3 w = (useWorldSpace || !t) ? p : t->TransformPoint(p);
        // The first point starts the box. Encapsulating into a default box would also take in that
        // box's own position.
        if (first) {
            b = {w, {}};
            first = false;
        } else {
            b.Encapsulate(w);
        }
    }
    // Allows for the line's thickness, taking the wider end for the whole length.
    b.Expand(std::max(startWidth, endWidth));
    return b;
}

void Graphics::Blit(const Texture* src, Texture* dst, const Material* mat) {
    // A camera without a target gives its effects a null destination, and a blit to it does
    // nothing.
    if (!dst) return;
    if (!src) {
        std::fill(dst->pixels().begin(), dst->pixels().end(), Color::clear());
        return;
    }
    // Matching the sizes first makes both pixel lists equally long, which the loop below relies
    // on. When source and destination are the same texture no resize happens, and the pixels are
    // tinted in place.
    if (dst->width() != src->width() || dst->height() != src->height()) dst->Reinitialize(src->width(), src->height());
    Color tint = mat && mat->HasProperty("_Color") ? mat->GetColor("_Color") : Color::white();
    const auto& s = src->pixels();
    auto& d = dst->pixels();
    for (size_t i = 0; i < s.size(); ++i)
        d[i] = {s[i].r * tint.r, s[i].g * tint.g, s[i].b * tint.b, s[i].a * tint.a};
}

// ---------------- the render pass ----------------

RenderService::RenderService() {
    // The hook captures this object's address, so the destructor has to remove it while an engine
    // exists.
    hook_ = Engine::get().AddHook(Phase::Render, [this] { render(); });
}

RenderService::~RenderService() {
    if (Engine* e = Engine::current()) e->RemoveHook(hook_);
}

// A renderer is listed here when its place holds it (an index left from another
// engine's service answers no).
bool RenderService::listed(const Renderer* r) const {
    const int i = r->registryIndex_;
    return i >= 0 && static_cast<size_t>(i) < renderers_.size() && renderers_[static_cast<size_t>(i)] == r;
}

void RenderService::add(Renderer* r) {
    // Adding a renderer twice has no effect, so it is never visited twice in a pass.
    if (!r || listed(r)) return;
    // The index is the slot at the end of the list, holes included. It stays right until compact()
    // renumbers.
    r->registryIndex_ = static_cast<int>(renderers_.size());
    renderers_.push_back(r);
}

void RenderService::remove(Renderer* r) {
    if (!r || !listed(r)) return;
    // The slot is emptied, not erased, because erasing would shift later renderers away from their
    // stored indices.
    renderers_[static_cast<size_t>(r->registryIndex_)] = nullptr;
    r->registryIndex_ = -1;
    ++holes_;
}

// Slides the live entries down over the holes and renumbers them: [A, null, C] becomes [A, C] and
// C's index goes from 2 to 1. The write position never passes the read position, so no unread
// entry is overwritten.
void RenderService::compact() const {
    size_t out = 0;
    for (Renderer* r : renderers_)
        if (r) {
            r->registryIndex_ = static_cast<int>(out);
            renderers_[out++] = r;
        }
    renderers_.resize(out);
    holes_ = 0;
}

namespace {

// Whether a world box meets the camera's view volume (tested in clip space on
// the eight corners: a box is outside only when all corners lie beyond one plane).
bool inView(const Camera& cam, const Bounds& b) {
    Matrix4x4 m = cam.cullingMatrix();
    Vector3 mn = b.min(), mx = b.max();
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the minimum or maximum on each axis: i = 5 is maximum x,
        // minimum y, maximum z.
        Vector3 p{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
        Vector4 c = m * Vector4(p.x, p.y, p.z, 1);
        // Comparing with w directly avoids dividing by it, which would fail at w = 0 and flip
        // signs for points behind the camera. One corner may count against several planes.
        if (c.x < -c.w) ++outside[0];
        if (c.x > c.w) ++outside[1];
        if (c.y < -c.w) ++outside[2];
        if (c.y > c.w) ++outside[3];
        if (c.z < -c.w) ++outside[4];
        if (c.z > c.w) ++outside[5];
    }
    // The test leans towards visible: a box near a corner of the view can be outside without all
    // its corners lying beyond any single plane.
    for (int k = 0; k < 6; ++k)
        if (outside[k] == 8) return false;
    return true;
}

// Calls f on a node's active components, and on those that have no enabled flag; disabledToo adds
// the disabled ones while the node is active in the hierarchy. It walks a copy made of references,
// because f may add, remove or destroy components: destroyed ones are skipped and new ones wait
// for the next call.
template <class F>
void forComponents(Node* n, F&& f, bool disabledToo = false) {
    if (!IsAlive(n)) return;
    std::vector<Ref<Component>> cs(n->components().begin(), n->components().end());
    for (auto& r : cs)
        if (Component* c = r.get())
            if (c->isActiveAndEnabled() || !c->hasEnabledFlag() || (disabledToo && n->activeInHierarchy())) f(c);
}

}  // namespace

void RenderService::render() {
    ++frames_;
    const std::vector<Renderer*>& listed = renderers();
    // Callbacks can change the service's list, so the pass works on its own copy. Renderers added
    // meanwhile wait for the next pass.
    std::vector<Ref<Renderer>> rs(listed.begin(), listed.end());
    // Cleared once before all the cameras, not per camera, since being seen by one of them is
    // enough.
    for (auto& r : rs)
        if (Renderer* x = r.get()) x->seenThisPass_ = false;
    for (Camera* cam : Camera::allCameras()) {
        // Callbacks may destroy the camera. This reference then reads as null, and the checks
        // after each round of callbacks stop the raw pointer from being used again.
        Ref<Camera> keep(cam);
        forComponents(cam->node(), [](Component* c) { Engine::Guard("OnPreRender", c, [c] { c->OnPreRender(); }); });
        if (!keep) continue;
        for (auto& r : rs) {
            Renderer* x = r.get();
            // Checked for each camera, as an earlier callback may have destroyed or disabled the
            // renderer.
            if (!x || !x->isActiveAndEnabled()) continue;
            // Layer n is bit n of the mask, so layer 3 tests the value 8. The & 31 keeps the shift
            // within the width of an int.
            if ((cam->cullingMask & (1 << (x->node()->layer & 31))) == 0) continue;
            if (!inView(*cam, x->bounds())) continue;
            x->seenThisPass_ = true;
            // Sent once per camera that sees the renderer, so two cameras mean two calls in a
            // frame.
            forComponents(x->node(), [](Component* c) {
                Engine::Guard("OnWillRenderObject", c, [c] { c->OnWillRenderObject(); });
            });
        }
        if (!keep) continue;
        // The picture: the background colour at the camera's pixel size.
        int w = std::max(cam->pixelWidth(), 0), h = std::max(cam->pixelHeight(), 0);
        // The image is kept between frames and reallocated only when the camera's pixel size
        // changes.
        RenderTexture* img = cam->image_.get();
        if (!img) {
            img = RenderTexture::Create(w, h);
            img->setName("CameraImage");
            cam->image_ = img;
        } else if (img->width() != w || img->height() != h) {
            img->Reinitialize(w, h);
        }
        // Filled before OnPostRender and the effects, so they read this frame's background.
        std::fill(img->pixels().begin(), img->pixels().end(), cam->backgroundColor);
        forComponents(cam->node(), [](Component* c) { Engine::Guard("OnPostRender", c, [c] { c->OnPostRender(); }); });
        if (!keep) continue;
        RenderTexture* dst = cam->targetTexture();
        bool effect = false;
        forComponents(cam->node(), [&](Component* c) {
            if (auto* fx = dynamic_cast<ImageEffect*>(c)) {
                // Set before the call, so the plain copy to the target is skipped whatever the
                // effect writes. Every effect on the node is given the same source and
                // destination.
                effect = true;
                Engine::Guard("OnRenderImage", c, [&] { fx->OnRenderImage(img, dst); });
            }
        });
        if (!effect && dst) Graphics::Blit(img, dst);
    }
    // Visibility edges.
    for (auto& r : rs) {
        Renderer* x = r.get();
        if (!x) continue;
        // A renderer seen earlier in the pass may since have been disabled by a callback, and then
        // it counts as not visible.
        bool now = x->seenThisPass_ && x->isActiveAndEnabled();
        if (now == x->visible_) continue;
        // Stored before the callbacks run, so isVisible() already gives the new answer inside
        // them.
        x->visible_ = now;
        // Disabled components hear it too: components that switch themselves on
        // and off by visibility must learn when to come back.
        forComponents(
            x->node(),
            [now](Component* c) {
                if (now)
                    Engine::Guard("OnBecameVisible", c, [c] { c->OnBecameVisible(); });
                else
                    Engine::Guard("OnBecameInvisible", c, [c] { c->OnBecameInvisible(); });
            },
            true);
    }
}

}  // namespace engine
