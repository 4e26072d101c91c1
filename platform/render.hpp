// Headless rendering: the assets (textures, sprites, meshes, shaders,
// materials) and the renderer components, with the visibility pass.
//
// Nothing is drawn. Renderers report their world bounds; in the render phase
// (Phase::Render) every enabled camera, lowest depth first, gets its
// OnPreRender, then the renderers its view box meets are visible to it
// (OnWillRenderObject on the renderer's node), then its OnPostRender and the
// image effects of its node (ImageEffect::OnRenderImage). A renderer seen by
// no camera this frame is invisible; the change of that flag calls
// OnBecameVisible / OnBecameInvisible on the components of its node, the
// disabled ones included.
//
// Assets are owned by the engine's Assets service: create them with
// Assets::Create<T>(...) (or the static Create of each kind). Destroying one
// makes every reference to it read as missing.
#pragma once

#include <algorithm>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/node.hpp"

namespace engine {

class Camera;

// ---------------- assets ----------------

class Assets : public Service {
public:
    template <class T, class... A>
    T* create(A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = p.get();
        owned_.push_back(std::move(p));
        return raw;
    }
    // Hands a destroyed asset's memory to the engine's end-of-frame release.
    void release(Object* o);
    size_t count() const { return owned_.size(); }
    // Every live asset of type T, also those no scene uses, in creation order.
    template <class T>
    std::vector<T*> all() const {
        std::vector<T*> out;
        for (const auto& p : owned_)
            if (auto* t = dynamic_cast<T*>(p.get()); t && !p->destroyed()) out.push_back(t);
        return out;
    }

private:
    std::vector<std::unique_ptr<Object>> owned_;
};

// Base of the engine's stand-alone data objects.
class Asset : public Object {
public:
    const std::string& name() const override { return destroyed() ? noName() : name_; }
    void setName(std::string n) override { name_ = std::move(n); }

protected:
    void onDestroyObject() override;

private:
    std::string name_;
};

class Texture : public Asset {
public:
    Texture(int width = 0, int height = 0);
    int width() const { return width_; }
    int height() const { return height_; }
    // Resizes, clearing every pixel to transparent black.
    void Reinitialize(int width, int height);
    Color GetPixel(int x, int y) const;  // clamped to the edges; clear when empty
    void SetPixel(int x, int y, Color c);  // ignored outside
    const std::vector<Color>& pixels() const { return pixels_; }  // row 0 at the bottom
    std::vector<Color>& pixels() { return pixels_; }
    void SetPixels(const std::vector<Color>& px);  // needs width*height entries
    void Apply() {}
    int filterMode = 1;  // 0 point, 1 bilinear, 2 trilinear
    int wrapMode = 1;    // 0 repeat, 1 clamp

protected:
    int width_ = 0, height_ = 0;
    std::vector<Color> pixels_;
};

class Texture2D : public Texture {
public:
    using Texture::Texture;
    static Texture2D* Create(int width, int height);
};

// A camera's target: a plain pixel buffer.
class RenderTexture : public Texture {
public:
    RenderTexture(int width = 0, int height = 0, int depth = 24) : Texture(width, height), depth(depth) {}
    static RenderTexture* Create(int width, int height, int depth = 24);
    int depth;
};

class Sprite : public Asset {
public:
    // A sprite cut from `texture` by the pixel rectangle `rect`, with `pivot`
    // in rectangle units (0..1 from the lower left) and `pixelsPerUnit`.
    static Sprite* Create(Texture* texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                          float pixelsPerUnit = 100.0f);
    Texture* texture() const { return texture_.get(); }
    Rect rect() const { return rect_; }
    Vector2 pivot() const { return pivot_; }  // in pixels from the rectangle's lower left
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // Local bounds in world units, centred so that the pivot sits at the origin.
    Bounds bounds() const;
    Ref<Texture> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_ = 100;
};

class Mesh : public Asset {
public:
    static Mesh* Create(std::string name = "Mesh");
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv, uv2, uv3;  // three texture-coordinate channels
    std::vector<int> triangles;         // three vertex indices per triangle
    std::vector<Color> colors;
    // Local bounds of the vertices (kept from the last RecalculateBounds).
    Bounds bounds() const { return bounds_; }
    void setBounds(const Bounds& b) { bounds_ = b; }
    void RecalculateBounds();
    void RecalculateNormals();
    void Clear();
    int vertexCount() const { return static_cast<int>(vertices.size()); }
    // Triangle indices out of range are reported by this check (true when sound).
    bool Validate(std::string* error = nullptr) const;
    // Copies the data of another mesh.
    void CopyFrom(const Mesh& o);
    // Bumped on every change made through the operations above; colliders watch it.
    int version() const { return version_; }
    void touch() { ++version_; }

private:
    Bounds bounds_;
    int version_ = 0;
};

// Render queues.
namespace RenderQueue {
constexpr int Background = 1000;
constexpr int Geometry = 2000;
constexpr int AlphaTest = 2450;
constexpr int Transparent = 3000;
constexpr int Overlay = 4000;
}  // namespace RenderQueue

class Shader : public Asset {
public:
    // The shader of that name, or null when none is known. A set of built-in
    // names is known from the start; Register adds more.
    static Shader* Find(const std::string& name);
    static Shader* Register(const std::string& name, int renderQueue = RenderQueue::Geometry);
    int renderQueue = RenderQueue::Geometry;
};

class Material : public Asset {
public:
    using Value = std::variant<float, int, Color, Vector4, Ref<Texture>>;
    static Material* Create(Shader* shader);
    static Material* Create(const Material& source);  // a copy
    Material();

    Shader* shader() const { return shader_.get(); }
    void setShader(Shader* s) { shader_ = s; }
    // The queue: this material's own when set, else its shader's.
    int renderQueue() const;
    void setRenderQueue(int q) { renderQueue_ = q; }

    bool HasProperty(const std::string& name) const { return props_.count(name) != 0; }
    void SetFloat(const std::string& name, float v) { props_[name] = v; }
    void SetInt(const std::string& name, int v) { props_[name] = v; }
    void SetColor(const std::string& name, Color v) { props_[name] = v; }
    void SetVector(const std::string& name, Vector4 v) { props_[name] = v; }
    void SetTexture(const std::string& name, Texture* t) { props_[name] = Ref<Texture>(t); }
    // Missing properties read as zero (white for colours, null for textures).
    float GetFloat(const std::string& name) const;
    int GetInt(const std::string& name) const;
    Color GetColor(const std::string& name) const;
    Vector4 GetVector(const std::string& name) const;
    Texture* GetTexture(const std::string& name) const;
    const std::map<std::string, Value>& properties() const { return props_; }
    void CopyPropertiesFrom(const Material& o);

    // The usual names.
    Color color() const { return GetColor("_Color"); }
    void setColor(Color c) { SetColor("_Color", c); }
    Texture* mainTexture() const { return GetTexture("_MainTex"); }
    void setMainTexture(Texture* t) { SetTexture("_MainTex", t); }

private:
    Ref<Shader> shader_;
    int renderQueue_ = -1;
    std::map<std::string, Value> props_;
};

// ---------------- renderers ----------------

class Renderer : public Component {
public:
    // World-space bounds.
    virtual Bounds bounds() const;
    // Seen by some camera in the last render pass.
    bool isVisible() const { return visible_; }

    // The shared material (as authored); writing through material() makes this
    // renderer its own copy first and leaves the shared one unchanged.
    Material* sharedMaterial() const;
    void setSharedMaterial(Material* m);
    Material* material();
    void setMaterial(Material* m);
    std::vector<Material*> sharedMaterials() const;
    void setSharedMaterials(const std::vector<Material*>& ms);
    bool hasOwnMaterial() const { return ownCopy_; }

    int sortingOrder = 0;
    std::string sortingLayerName = "Default";

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class RenderService;
    std::vector<Ref<Material>> materials_;
    bool ownCopy_ = false;
    bool visible_ = false;
    bool seenThisPass_ = false;
    bool registered_ = false;
    int registryIndex_ = -1;  // its place in the render service's list; -1 when not listed
};

class MeshFilter : public Component {
public:
    Mesh* sharedMesh() const { return mesh_.get(); }
    void setSharedMesh(Mesh* m) { mesh_ = m; }
    // The filter's own mesh: a copy of the shared mesh made on first use (an empty one when none).
    Mesh* mesh();
    void setMesh(Mesh* m) { mesh_ = m; }

private:
    Ref<Mesh> mesh_;
    bool own_ = false;
};

class MeshRenderer : public Renderer {
public:
    Bounds bounds() const override;
};

class SpriteRenderer : public Renderer {
public:
    Sprite* sprite() const { return sprite_.get(); }
    void setSprite(Sprite* s) { sprite_ = s; }
    Color color = Color::white();
    bool flipX = false, flipY = false;
    Bounds bounds() const override;

private:
    Ref<Sprite> sprite_;
};

class LineRenderer : public Renderer {
public:
    bool useWorldSpace = true;
    bool loop = false;
    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor = Color::white(), endColor = Color::white();
    // A line holds at most kMaxPositions points: a count from outside (a saved
    // block names it) cannot ask for gigabytes.
    static constexpr int kMaxPositions = 1 << 20;
    int positionCount() const { return static_cast<int>(positions_.size()); }
    void setPositionCount(int n) { positions_.resize(static_cast<size_t>(std::clamp(n, 0, kMaxPositions))); }
    void SetPosition(int i, Vector3 p);
    Vector3 GetPosition(int i) const;
    void SetPositions(const std::vector<Vector3>& ps) { positions_ = ps; }
    const std::vector<Vector3>& positions() const { return positions_; }
    Bounds bounds() const override;

private:
    std::vector<Vector3> positions_;
};

// A component on a camera's node that receives the camera's image after it
// has rendered, and writes the destination (a blit with a material, say).
class ImageEffect {
public:
    virtual ~ImageEffect() = default;
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
};

class Graphics {
public:
    // Copies `src` into `dst` (resized to match); with a material whose "_Color"
    // is set, every pixel is multiplied by it. Null src clears dst.
    static void Blit(const Texture* src, Texture* dst, const Material* mat = nullptr);
};

// The visibility pass; hooks itself on Phase::Render when first used.
class RenderService : public Service {
public:
    RenderService();
    ~RenderService() override;
    // Both O(1): a renderer knows its place in the list; a removal leaves a
    // hole that the next read of the list closes, keeping the order of adding.
    void add(Renderer* r);
    void remove(Renderer* r);
    const std::vector<Renderer*>& renderers() const {
        if (holes_) compact();
        return renderers_;
    }
    // Runs the pass now (the render phase calls it once per frame).
    void render();
    int framesRendered() const { return frames_; }

private:
    mutable std::vector<Renderer*> renderers_;
    mutable size_t holes_ = 0;
    void compact() const;
    bool listed(const Renderer* r) const;
    int hook_ = 0;
    int frames_ = 0;
};

// World-space axis-aligned box around a local box transformed by `m`.
Bounds TransformBounds(const Matrix4x4& m, const Bounds& local);

}  // namespace engine
