// Developer aids that build cells: the inspector, which lays a cell's
// components and their members out as icons around it, the thumbnail loader
// and the listener of the design view's zoom.
#pragma once

#include <string>

#include "platform/node.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/dna.hpp"
#include "runtime/events.hpp"

namespace Brelum {

// Lays the inspected cell's components and members out as icons: a root
// item under the cell, a circle of component items around it, and around
// each component item a circle of its member items with their legends.
class Inspector : public engine::Component {
public:
    // Member kinds: fields, properties, both.
    static constexpr int Fields = 4, Properties = 16, Both = 191;

    engine::Ref<engine::Node> cell;  // the inspected cell
    std::string type;                // only members (and components) compliant with this stored type name
    int field = Both;
    float IconSize = 2;
    float FontSize = 10;
    float CharacterSize = 0.1f;
    engine::Ref<engine::Node> root;  // the root item of the last inspection
    bool debug = false;
    const engine::TypeInfo* t = nullptr;  // the resolved type

    void Inspect();

private:
    engine::Node* item(const std::string& name, engine::Node* parent, const engine::TypeInfo* itemType,
                       engine::Object* object, const std::string& gene, float s);
    void legend(engine::Node* item, const std::string& text, float s);
};

// Thumbnails of stored pictures.
class Images {
public:
    engine::Ref<engine::Text> ltext;  // a text control for the report
    engine::Ref<engine::Node> s;      // a cell with an image control

    // The picture of 2400 x 1820 pixels shared by every thumbnail, made once.
    static engine::Texture2D* texture();
    // Decodes the file's picture into `texture` (which takes its size); returns `texture`.
    static engine::Texture2D* createMiniature(const std::string& path);
    // The device's camera folder: the first file named, the second one shown on `s`.
    void afficheImage();
    // The device folder of camera pictures.
    static inline std::string cameraFolder = "/sdcard/DCIM/Camera/";
};

// Runs its cell's trigger each time the design cell's trigger fires "zoom".
class OnZoomEvent : public OnEvent {
public:
    void OnEnable() override;
    void Start() override;

private:
    void join();
};

}  // namespace Brelum
