// The selection frame: the two blocks with which the authoring side shows the
// selected cell.
//
// Selector spreads the frame's corner and edge pieces over the frame cell
// `Select` (in its local units), gives them a real size when the screen, the
// camera's zoom or the selection changed, hides the pieces the selected
// cell is too small for, puts one side layout block outside the middle of
// each side and a widget column down each side, and hands the selected cell
// to the widgets. It never moves `Select` itself: the scene places it on the
// selected cell (a SelectorPosition on it, say).
//
// SelectorPosition moves its own cell onto the selected cell, draws an outline
// of the cell's unrotated shape turned with it (the cell's own mesh, its mesh
// collider's mesh scaled to the box, or a rectangle or ribbon), and places the
// edge bars, markers and action handles around it, in front of the camera.
//
// Lists of pieces stack from a start point: each visible entry (active, with a
// fractal that is visible and not transparent) takes the next place; hidden
// and missing entries keep their place in the list but take none. Sizes
// marked real are hundredths of an inch. Both blocks need the camera
// switcher's main camera, and the selected cell needs a collider (a box
// collider for Selector); without them they report an error and change
// nothing.
#pragma once

#include <vector>

#include "geometry/collider_position.hpp"
#include "geometry/dodovav.hpp"
#include "platform/node.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "runtime/dna.hpp"
#include "runtime/observer.hpp"

namespace Brelum {

class Dispatcher;
class HighLight;

class Selector : public Function {
public:
    using Cells = std::vector<engine::Ref<engine::Node>>;
    using Ref = ColliderPosition::Ref;

    engine::Ref<engine::Node> Target;  // the selected cell; missing: the own cell
    engine::Ref<engine::Node> TargetMoins1, TargetMoins2;  // not read
    engine::Ref<engine::Node> Select;  // the frame cell, parent of the pieces
    Cells bottomLeft, bottomRight, topLeft, topRight;  // corner pieces
    Cells Top, Left, Right, Bottom;                    // edge pieces
    Cells RightWidgets, LeftWidgets;                   // side widget columns
    Cells OtherWidgets;                                // only receive the selected cell
    engine::Ref<Dispatcher> RightWidget, LeftWidget, TopWidget, BottomWidget;  // side layout blocks
    engine::Ref<engine::Node> O;                       // marker above the top edge
    engine::Ref<engine::Node> TextEditor, PlaceholderEditor;  // not read
    float xOffset = 5;                                 // local height of O above the top edge
    float widgetPositionOffset = 0.15f;                // real: side layout blocks' distance from the sides
    Vector3 contourWidgetScale{0.15f, 0.15f, 0};       // real: size of every corner and edge piece
    Vector3 sideWidgetPositionOffset{0.15f, 0, 0};     // real: first right widget from the top right corner
    Vector3 sideWidgetOffset{0, -0.15f, 0};            // real: step between visible column widgets
    Vector3 sideWidgetScale{0.175f, 0.175f, 0};        // real: size of the column widgets
    float z = 100;                                     // local depth of the corner pieces
    float textWidgetOffset = 20;                       // not read
    float cornerOffset = 5;                            // local step between visible pieces of a list
    Varevor::Observer screen_width_obs, screen_height_obs, cam_size_obs, target_obs;
    engine::Ref<HighLight> highlight;

    void Start() override;
    void Trig() override;

    void SetBorderElementScale();
    void SetBorderElementsPosition(float width, float height, float z, float cornerOffset);
    void SetBorderElementsVisibility(Vector3 targetScale, float visibilityOffsetThreshold);
    static void SetVisibility(const Cells& cells, bool visibility);
    static void SetCellContent(const Cells& cells, engine::Node* target);
    static void SetScale(const Cells& cells, Vector3 scale);
    static void SetLocalPosition(const Cells& elements, Vector3 pos, Vector3 offset);
    static void SetLocalPosition(engine::Node* element, Vector3 pos);
    static void SetPositionFromRefOffset(const Cells& cells, const engine::Node* ref, Vector3 pos, Vector3 offset);
    static void SetPositionFromRefOffset(engine::Node* cell, const engine::Node* ref, Vector3 offset);

    // The target point is K + d·e + V, e the unit vector from the reference
    // bounds' centre towards the corner point K (none at the centre); the
    // cell takes it on the flagged axes and keeps its own value on the others.
    void SetPositionFromCorner(Dispatcher* layout, const Bounds& bounds, Ref reference, float d, Vector3 V, bool x,
                               bool y, bool z);
    static void SetPositionFromCorner(engine::Node* cell, const Bounds& bounds, Ref reference, float d, Vector3 V,
                                      bool x, bool y, bool z);
    static void SetPositionFromCorner(engine::Node* cell, const engine::BoxCollider* collider, Ref reference, float d,
                                      Vector3 V, bool x, bool y, bool z);
    static void SetPositionFromCorner(const Cells& cells, const engine::BoxCollider* collider, Ref reference, float d,
                                      Vector3 V, float elementOffset, bool x, bool y, bool z);
    static void SetPositionFromCorner(const Cells& cells, const engine::BoxCollider* collider, Ref reference, float d,
                                      float elementOffset, bool x, bool y, bool z);
    static void SetPositionFromCorner(engine::Node* cell, const Bounds& bounds, Vector3 K, float d, Vector3 V, bool x,
                                      bool y, bool z);

    // Takes a place in a stacked list: active, with a visible, opaque fractal.
    static bool TakesPlace(const engine::Node* cell);

private:
    // The current values the observers watch.
    engine::Value ScreenWidth() const;
    engine::Value ScreenHeight() const;
    engine::Value CameraSize() const;
    engine::Value TargetValue() const;
};

class SelectorPosition : public Function {
public:
    engine::Ref<engine::Node> Target;  // the selected cell
    std::vector<Vector3> vertices;     // not used
    std::vector<Vector2> UV;           // not used
    std::vector<int> triangles;        // not used
    engine::Ref<engine::Node> delete_, collapse, browser;  // action handles right of the frame
    engine::Ref<engine::Node> O, P1, P2, P3, P4, Top, Left, Right, Bottom;  // markers
    engine::Ref<engine::Node> TextEditor, PlaceholderEditor;  // shown for text cells
    engine::Ref<engine::Node> LeftLightSaber, RightLightSaber, TopLightSaber, BottomLightSaber;  // edge bars
    bool border = false;         // outline as a ribbon instead of a filled rectangle
    float width = 0.5f;          // ribbon width
    float yOffset = 5;           // handle column below the top edge
    float xOffset = 5;           // handle column right of the right edge, and O above the top edge
    float yInterlining = 5;      // vertical step between handles
    float textWidgetOffset = 20;  // editor handles above the top edge

    void Trig() override;
    // Takes the frame down: no outline, bars and editor handles hidden.
    void DownLight();

private:
    engine::Ref<engine::Mesh> outline_;  // the outline drawn when the target's own mesh is not taken
    engine::Mesh* Outline();
    void PlaceEditor(engine::Node* editor, const engine::Node* target, const char* category, float t, float u,
                     float r, float b);
};

}  // namespace Brelum
