/*
 * Frames the selected cell and sets handles, widgets and editors around it. Selector places lists
 * of existing cells about a frame cell on each Trig(), and resizes them only when an observer
 * reports a change of screen, target or camera size. SelectorPosition also gives its own cell an
 * outline mesh, lays that cell over the target and then places its handles in the cell's local
 * units. Both need a collider on the target and a main camera, and leave the layout as it was when
 * one is missing. In both, sizes must be settled before positions, because positions are divided
 * by the current world scale.
 */
#include "geometry/selector.hpp"

#include <cmath>

#include "assembly/dispatcher.hpp"
#include "assembly/switch_camera.hpp"
#include "connectors/picture_loader.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/text_mesh.hpp"
#include "platform/types.hpp"
#include "presentation/drawer.hpp"
#include "presentation/highlight.hpp"
#include "runtime/check.hpp"
#include "runtime/content.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"
#include "runtime/shell_aids.hpp"
#include "runtime/text.hpp"
#include "runtime/transmitter.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

using engine::Node;

namespace {

// Null while no engine is current. The screen measures then read 0 instead of failing.
engine::Input* CurrentInput() {
    engine::Engine* e = engine::Engine::current();
    return e ? &e->service<engine::Input>() : nullptr;
}

}  // namespace

// ---------------- Selector: observed values ----------------

engine::Value Selector::ScreenWidth() const {
    engine::Input* in = CurrentInput();
    return engine::Value(static_cast<std::int32_t>(in ? in->screenWidth() : 0));
}

engine::Value Selector::ScreenHeight() const {
    engine::Input* in = CurrentInput();
    return engine::Value(static_cast<std::int32_t>(in ? in->screenHeight() : 0));
}

engine::Value Selector::CameraSize() const {
    engine::Camera* cam = SwitchCamera::main.get();
    return engine::Value(cam ? cam->orthographicSize : 0.0f);
}

engine::Value Selector::TargetValue() const { return engine::Value(static_cast<engine::Object*>(Target.get())); }

// Feeds all four observers their present values and drops the answers, so that Trig() compares
// with the state at the start. Trig() itself may stop after the first observer.
void Selector::Start() {
    screen_width_obs.OnChange(ScreenWidth());
    screen_height_obs.OnChange(ScreenHeight());
    target_obs.OnChange(TargetValue());
    cam_size_obs.OnChange(CameraSize());
}

// ---------------- Selector: one update ----------------

void Selector::Trig() {
    // The fallback is written back to Target, so the block goes on framing its own cell until
    // another target is set.
    if (Check::isNull(Target)) Target = node();
    Node* target = Target.get();
    // Comes before the collider and camera checks, so the highlight follows even a target that
    // cannot be framed.
    if (HighLight* h = highlight.get()) {
        h->Target = target;
        h->Trig();
    }
    if (!engine::IsAlive(target)) return;
    auto* col = target->GetComponent<engine::BoxCollider>();
    if (!col) {
        Debugger::LogError(Cat("Selector: ", target->name(), " has no box collider to frame"), node());
        return;
    }
    Node* frame = Select.get();
    if (!frame) {
        Debugger::LogError("Selector: no frame cell (Select)", node());
        return;
    }
    if (!SwitchCamera::main.get()) {
        Debugger::LogError("Selector: no main camera", node());
        return;
    }
    // S gives the size of the frame in its local units, while C, the world bounds, places the
    // widgets that stand outside the box.
    Bounds S = Dodovav::SimpleBounds(col);
    Bounds C = col->bounds();
    if (debug) Debugger::Log(Cat("Selecting ", target->name()), target);

    // Stops at the first observer that sees a change; the later ones report
    // theirs on a later run.
    if (screen_width_obs.OnChange(ScreenWidth()) || screen_height_obs.OnChange(ScreenHeight()) ||
        target_obs.OnChange(TargetValue()) || cam_size_obs.OnChange(CameraSize())) {
        if (debug) Debugger::Log("Setting Selector Item Scale", target);
        // The handle sizes are real-world ones, so the world scale that yields them depends on
        // screen and zoom. It is set here, on a change, and not on each run.
        SetBorderElementScale();
        for (Dispatcher* d : {RightWidget.get(), LeftWidget.get(), TopWidget.get(), BottomWidget.get()})
            if (d) d->SetScale(sideWidgetScale.x);
    }

    // Handles take local positions, so world sizes are divided by the frame's world scale. A box 6
    // wide under a frame scale of 2 gives w = 3, and a handle at local 1.5 then lies 3 world units
    // from the centre.
    Vector3 fs = frame->transform()->lossyScale();
    float w = S.size.x / fs.x;
    float h = S.size.y / fs.y;

    // Widgets learn the target before anything is placed. Their triggers run at this point and may
    // change what is visible, which TakesPlace() reads further down.
    SetCellContent(RightWidgets, target);
    SetCellContent(LeftWidgets, target);
    SetCellContent(OtherWidgets, target);

    // `xOffset` is applied along y here: it lifts the cell above the top edge.
    if (Node* o = O.get()) o->transform()->setLocalPosition(Vector3(0, h / 2 + xOffset, z));

    SetBorderElementsPosition(w, h, z, cornerOffset);

    float d = Dodovav::IRLToWorldDistance(widgetPositionOffset);
    SetPositionFromCorner(RightWidget.get(), C, Ref::Right, d, Vector3::zero(), true, true, false);
    SetPositionFromCorner(LeftWidget.get(), C, Ref::Left, d, Vector3::zero(), true, true, false);
    SetPositionFromCorner(TopWidget.get(), C, Ref::Top, d, Vector3::zero(), true, true, false);
    SetPositionFromCorner(BottomWidget.get(), C, Ref::Bottom, d, Vector3::zero(), true, true, false);

    // Judged by the target's real size and not its world size, so zooming out can hide the handles
    // of an unchanged box. The gap between handles is taken as 0.
    SetBorderElementsVisibility(Dodovav::ScaleIRL(col->node()), 0);

    // D is the step from one widget to the next and P the place of the first, relative to the
    // frame's position. For C of size (4, 2), a converted position offset of (0.5, 0) and D = (0,
    // -0.6), the right column starts at (2.5, 1), and its third widget stands at (2.5, -0.2).
    Vector3 D = Dodovav::IRLToWorldVector(sideWidgetOffset);
    Vector3 P = Vector3(C.size.x / 2, C.size.y / 2, z) + Dodovav::IRLToWorldVector(sideWidgetPositionOffset);
    SetPositionFromRefOffset(RightWidgets, frame, P, D);
    // Mirrors the x of the position offset for the left column. The step D is the same on both
    // sides.
    P = Vector3(-C.size.x / 2, C.size.y / 2, z) +
        Dodovav::IRLToWorldVector(
            Vector3(-sideWidgetPositionOffset.x, sideWidgetPositionOffset.y, sideWidgetPositionOffset.z));
    SetPositionFromRefOffset(LeftWidgets, frame, P, D);
}

// ---------------- Selector: pieces ----------------

bool Selector::TakesPlace(const Node* cell) {
    // Decides whether a cell uses up a slot in a row. An inactive, invisible or transparent cell
    // does not, nor does one without a `fractal`, so the cells after it close the gap.
    if (!engine::IsAlive(cell) || !cell->activeInHierarchy()) return false;
    auto* f = cell->GetComponent<fractal>();
    return f && f->visible && !f->transparent;
}

void Selector::SetBorderElementScale() {
    for (const Cells* list : {&bottomLeft, &bottomRight, &topRight, &topLeft, &Top, &Bottom, &Right, &Left})
        SetScale(*list, contourWidgetScale);
    // The side columns have a scale of their own. OtherWidgets are not resized here and keep the
    // size they have.
    SetScale(RightWidgets, sideWidgetScale);
    SetScale(LeftWidgets, sideWidgetScale);
}

// Positions count from the centre of the frame, and further cells of a list run outward by c. With
// w = 4, h = 2 and c = 0.3, the first bottom-left cell is at (-2, -1) and the next at (-2.3,
// -1.3). Edge cells lie one unit deeper than corner cells, which puts the corners in front where
// they overlap.
void Selector::SetBorderElementsPosition(float w, float h, float zz, float c) {
    SetLocalPosition(bottomLeft, Vector3(-w / 2, -h / 2, zz), Vector3(-c, -c, 0));
    SetLocalPosition(bottomRight, Vector3(w / 2, -h / 2, zz), Vector3(c, -c, 0));
    SetLocalPosition(topRight, Vector3(w / 2, h / 2, zz), Vector3(c, c, 0));
    SetLocalPosition(topLeft, Vector3(-w / 2, h / 2, zz), Vector3(-c, c, 0));
    SetLocalPosition(Top, Vector3(0, h / 2, zz + 1), Vector3(0, c, 0));
    SetLocalPosition(Bottom, Vector3(0, -h / 2, zz + 1), Vector3(0, -c, 0));
    SetLocalPosition(Right, Vector3(w / 2, 0, zz + 1), Vector3(c, 0, 0));
    SetLocalPosition(Left, Vector3(-w / 2, 0, zz + 1), Vector3(-c, 0, 0));
}

// An edge handle needs room for three handles and two gaps of t along its side, because a corner
// handle stands at each end. For a handle size of 1, t = 0 and a box of (2.5, 4), the top and
// bottom handles are hidden and the left and right ones shown.
void Selector::SetBorderElementsVisibility(Vector3 s, float t) {
    Vector3 c = contourWidgetScale;
    bool horizontalEdges = s.x >= 3 * c.x + 2 * t;
    bool verticalEdges = s.y >= 3 * c.y + 2 * t;
    // Corners need room for two handles and one gap on both axes. For sizes and gaps that are not
    // negative, the three-handle test implies the two-handle one, so the latter decides. A box of
    // (1.5, 4) with handle size 1 loses its corners but keeps its left and right handles.
    bool corners = (s.x >= 3 * c.x + 2 * t || s.x >= 2 * c.x + t) && (s.y >= 3 * c.y + 2 * t || s.y >= 2 * c.y + t);
    for (const Cells* list : {&bottomLeft, &bottomRight, &topRight, &topLeft}) SetVisibility(*list, corners);
    SetVisibility(Top, horizontalEdges);
    SetVisibility(Bottom, horizontalEdges);
    SetVisibility(Left, verticalEdges);
    SetVisibility(Right, verticalEdges);
}

// Calls SetVisibility just for cells whose state differs, since this runs on each Trig() and
// mostly finds nothing to change.
void Selector::SetVisibility(const Cells& cells, bool visibility) {
    for (const auto& c : cells)
        if (Node* n = c.get())
            if (Visible::isVisible(n) != visibility) Visible::SetVisibility(n, visibility, nullptr);
}

// The content is set before the trigger of the same cell runs, so that a trigger reading it meets
// the new target. Either component may be absent.
void Selector::SetCellContent(const Cells& cells, Node* target) {
    for (const auto& c : cells) {
        Node* n = c.get();
        if (!n) continue;
        if (auto* content = n->GetComponent<Content>()) content->value = engine::Value(static_cast<engine::Object*>(target));
        if (auto* trigger = n->GetComponent<Trigger>()) trigger->Trig();
    }
}

void Selector::SetScale(const Cells& cells, Vector3 scale) {
    for (const auto& c : cells)
        if (Node* n = c.get()) Dodovav::SetScaleIRL(n, scale, true, true);
}

// `pos` is a running copy that moves on only after a cell that takes a place. A hidden cell is
// still put at the current slot, and the next cell gets that same slot.
void Selector::SetLocalPosition(const Cells& elements, Vector3 pos, Vector3 offset) {
    for (const auto& c : elements) {
        Node* n = c.get();
        if (!n) continue;
        SetLocalPosition(n, pos);
        if (TakesPlace(n)) pos += offset;
    }
}

void Selector::SetLocalPosition(Node* element, Vector3 pos) {
    if (engine::IsAlive(element)) element->transform()->setLocalPosition(pos);
}

// `pos` and `offset` are world distances from the position of `ref`, with no regard to its scale
// or rotation. The depth in `pos` has no effect, as each cell keeps its own.
void Selector::SetPositionFromRefOffset(const Cells& cells, const Node* ref, Vector3 pos, Vector3 offset) {
    if (!engine::IsAlive(ref)) return;
    for (const auto& c : cells) {
        Node* n = c.get();
        if (!n) continue;
        Vector3 p = ref->transform()->position() + pos;
        n->transform()->setPosition(Dodovav::Restrict(p, n->transform()->position(), true, true, false));
        if (TakesPlace(n)) pos += offset;
    }
}

// Unlike the list form, this takes the offset in units of the scale of `ref` and sets the depth
// too. An offset of (0.5, 0.5) on a scale of (4, 2) lands (2, 1) away. The rotation of `ref` is
// not applied.
void Selector::SetPositionFromRefOffset(Node* cell, const Node* ref, Vector3 offset) {
    if (!engine::IsAlive(cell) || !engine::IsAlive(ref)) return;
    cell->transform()->setPosition(ref->transform()->position() +
                                   Vector3::Scale(offset, ref->transform()->lossyScale()));
}

// ---------------- Selector: placing from a corner ----------------

void Selector::SetPositionFromCorner(Node* cell, const Bounds& B, Vector3 K, float d, Vector3 V, bool x, bool y,
                                     bool zz) {
    // Pushes the point K outward by d along the line from the centre of the bounds through K. For
    // centre (0, 0), K = (3, 4) and d = 5, the direction is (0.6, 0.8) and the result (6, 8), to
    // which V is added. Axes whose flag is false keep the cell's present coordinate.
    if (!engine::IsAlive(cell)) return;
    Vector3 e = (K - B.center).normalized();
    Vector3 p = K + e * d + V;
    cell->transform()->setPosition(Dodovav::Restrict(p, cell->transform()->position(), x, y, zz));
}

void Selector::SetPositionFromCorner(Node* cell, const Bounds& bounds, Ref reference, float d, Vector3 V, bool x,
                                     bool y, bool zz) {
    SetPositionFromCorner(cell, bounds, ColliderPosition::GetBoundedPosition(bounds, reference), d, V, x, y, zz);
}

void Selector::SetPositionFromCorner(Node* cell, const engine::BoxCollider* collider, Ref reference, float d,
                                     Vector3 V, bool x, bool y, bool zz) {
    // The corner comes from the collider itself, while the outward direction is still taken from
    // the centre of its world bounds.
    if (!engine::IsAlive(collider)) return;
    SetPositionFromCorner(cell, collider->bounds(), ColliderPosition::GetPosition(collider, reference), d, V, x, y,
                          zz);
}

// The cells line up on one ray from the corner, because the distance grows and the direction
// stays. With d = 1 and elementOffset = 0.5 they stand at 1, 1.5 and 2, and a cell that takes no
// place does not advance the distance.
void Selector::SetPositionFromCorner(const Cells& cells, const engine::BoxCollider* collider, Ref reference, float d,
                                     Vector3 V, float elementOffset, bool x, bool y, bool zz) {
    for (const auto& c : cells) {
        Node* n = c.get();
        if (!n) continue;
        SetPositionFromCorner(n, collider, reference, d, V, x, y, zz);
        if (TakesPlace(n)) d += elementOffset;
    }
}

void Selector::SetPositionFromCorner(const Cells& cells, const engine::BoxCollider* collider, Ref reference, float d,
                                     float elementOffset, bool x, bool y, bool zz) {
    SetPositionFromCorner(cells, collider, reference, d, Vector3::zero(), elementOffset, x, y, zz);
}

// Moves the layout's own cell first and then has the layout place its members. Only the length of
// sideWidgetOffset is used as spacing, so (0, -3, 0) counts as 3 before conversion; the direction
// is the layout's affair.
void Selector::SetPositionFromCorner(Dispatcher* layout, const Bounds& bounds, Ref reference, float d, Vector3 V,
                                     bool x, bool y, bool zz) {
    if (!engine::IsAlive(layout)) return;
    SetPositionFromCorner(layout->node(), bounds, reference, d, V, x, y, zz);
    layout->SetPosition(Dodovav::IRLToWorldDistance(sideWidgetOffset.magnitude()));
}

// ---------------- SelectorPosition ----------------

engine::Mesh* SelectorPosition::Outline() {
    // One mesh is made at first need and then rewritten by later runs. Using a mesh of its own is
    // what lets Trig() edit vertices without touching the target's.
    if (!outline_.get()) outline_ = engine::Mesh::Create("Selection outline");
    return outline_.get();
}

// Empties the outline and switches off the four bars and both editors. The other handles are not
// touched, and the outline mesh is kept for the next target.
void SelectorPosition::DownLight() {
    if (Node* own = node())
        if (auto* filter = own->GetComponent<engine::MeshFilter>()) filter->setSharedMesh(nullptr);
    for (Node* n : {LeftLightSaber.get(), RightLightSaber.get(), BottomLightSaber.get(), TopLightSaber.get(),
                    TextEditor.get(), PlaceholderEditor.get()})
        if (n) n->SetActive(false);
}

void SelectorPosition::Trig() {
    Node* target = Target.get();
    if (Check::isNull(target)) {
        DownLight();
        return;
    }
    auto* col = target->GetComponent<engine::Collider>();
    // Returns without a message and leaves the last outline standing. Only a null target clears
    // it.
    if (!col || !col->enabled()) return;
    Node* own = node();
    auto* filter = own ? own->GetComponent<engine::MeshFilter>() : nullptr;
    // Also catches a block without a cell, since `filter` is null then. Below this point `own` can
    // be used unchecked.
    if (!filter) {
        Debugger::LogError("SelectorPosition: its cell holds no mesh to draw the outline in", own);
        return;
    }
    engine::Camera* cam = SwitchCamera::main.get();
    if (!cam) {
        Debugger::LogError("SelectorPosition: no main camera", own);
        return;
    }
    engine::Transform* tt = target->transform();
    engine::Transform* ot = own->transform();

    // R as the box lies, U as it would lie unturned (measured, not turned).
    Bounds R = col->bounds();
    Bounds U = Dodovav::UnrotatedWorldBounds(col);
    Vector3 Q = U.center;

    // The outline.
    auto* targetFilter = target->GetComponent<engine::MeshFilter>();
    // A target with a mesh of its own lends it as the outline, unless it is text, which is framed
    // by its box. The mesh is shared and must not be edited here.
    if (targetFilter && targetFilter->sharedMesh() && !target->GetComponent<engine::TextMesh>()) {
        filter->setSharedMesh(targetFilter->sharedMesh());
        ot->setRotation(tt->rotation());
        Node* parent = own->parent();
        Vector3 ps = parent ? parent->transform()->lossyScale() : Vector3::one();
        // Divides out the parent's scale so that the world scale equals the target's: a target
        // scale of 6 under a parent scale of 2 needs a local scale of 3.
        ot->setLocalScale(Dodovav::div(tt->lossyScale(), ps));
    } else {
        engine::Mesh* mesh = Outline();
        auto* meshCollider = dynamic_cast<engine::MeshCollider*>(col);
        if (meshCollider && meshCollider->sharedMesh()) {
            engine::Mesh* source = meshCollider->sharedMesh();
            Bounds mb = meshCollider->localBounds();
            Vector3 m0(U.size.x, U.size.y, 0);
            Vector3 m1(mb.size.x, mb.size.y, 0);
            // Compares the face diagonals to get one factor for all vertices. A world size of (6,
            // 8) over a mesh size of (3, 4) gives 10 / 5 = 2. A mesh with no extent in x and y
            // keeps the factor 1 and avoids a division by zero.
            float k = m1.magnitude() > 0 ? m0.magnitude() / m1.magnitude() : 1;
            if (debug) {
                Debugger::Log(Cat(k), own);
                Debugger::Log(Cat("m0 = ", engine::ToString(m0)), own);
                Debugger::Log(Cat("m1 = ", engine::ToString(m1)), own);
            }
            // Copied because the next line scales the vertices in place, and the collider still
            // uses the source.
            mesh->CopyFrom(*source);
            for (Vector3& v : mesh->vertices) v = v * k;
        } else {
            if (debug) Debugger::Log("before", own);
            if (border)
                Drawer::Border(mesh, U, width);
            else
                Dodovav::Rectangle(mesh, U, true);
            if (debug) Debugger::Log("after", own);
        }
        // Up to here the vertices have world size, and the cell's own scale will multiply them
        // when drawn. A vertex at 3 under a scale of 2 is therefore stored as 1.5. The bounds are
        // recalculated after this last edit, before the filter gets the mesh.
        Vector3 os = ot->lossyScale();
        for (Vector3& v : mesh->vertices) v = Dodovav::div(v, os);
        mesh->RecalculateBounds();
        mesh->touch();
        filter->setMesh(mesh);
    }

    // Onto the target: its pivot, turned, plus the unturned box's offset turned with it.
    ot->setRotation(tt->rotation());
    // Only the turn about the depth axis enters this rotation. The box's centre may lie off the
    // pivot, so its unturned offset is turned too: (2, 0) at 90 degrees becomes (0, 2). Half the
    // box's depth is subtracted from z to bring the outline to the front of the box.
    float theta = tt->eulerAngles().z * 3.1415927f / 180.0f;
    Vector3 tp = tt->position();
    float dx = Q.x - tp.x, dy = Q.y - tp.y;
    ot->setPosition(tp + Vector3(0, 0, -1) * U.extents().z +
                    Vector3(dx * std::cos(theta) - dy * std::sin(theta), dx * std::sin(theta) + dy * std::cos(theta),
                            0));

    // Read again because the shared-mesh branch has just changed the local scale. t and u are the
    // unturned width and height in the cell's units, while r is the height of the box as it lies.
    Vector3 os = ot->lossyScale();
    float t = U.size.x / os.x;
    float u = U.size.y / os.y;
    float r = R.size.y / os.y;
    if (debug) {
        Debugger::Log(Cat(u), own);
        Debugger::Log(Cat(t), own);
    }
    // A common depth derived from the camera. The additions below order the handles: corners at b,
    // side handles at b + 0.1 and bars at b + 1, so the bars lie deepest.
    float b = cam->transform()->position().z + 0.9f * cam->nearClipPlane - Q.z;

    auto place = [](Node* n, Vector3 p) {
        if (n) n->transform()->setLocalPosition(p);
    };
    // Activates the bar again, since DownLight() may have switched it off. The length goes on
    // local x for upright bars as well, and the rotation is not set here, so each bar's cell has
    // to carry its own turn.
    auto bar = [](Node* n, Vector3 p, float length) {
        if (!n) return;
        n->SetActive(true);
        n->transform()->setLocalPosition(p);
        Vector3 s = n->transform()->localScale();
        n->transform()->setLocalScale(Vector3(length, s.y, s.z));
    };
    bar(LeftLightSaber.get(), Vector3(-t / 2, 0, b + 1), u);
    bar(RightLightSaber.get(), Vector3(t / 2, 0, b + 1), u);
    bar(TopLightSaber.get(), Vector3(0, u / 2, b + 1), t);
    bar(BottomLightSaber.get(), Vector3(0, -u / 2, b + 1), t);
    place(O.get(), Vector3(0, u / 2 + xOffset, b));
    place(P1.get(), Vector3(-t / 2, -u / 2, b));
    place(P2.get(), Vector3(t / 2, -u / 2, b));
    place(P3.get(), Vector3(t / 2, u / 2, b));
    place(P4.get(), Vector3(-t / 2, u / 2, b));
    place(Top.get(), Vector3(0, u / 2, b + 0.1f));
    place(Bottom.get(), Vector3(0, -u / 2, b + 0.1f));
    place(Right.get(), Vector3(t / 2, 0, b + 0.1f));
    place(Left.get(), Vector3(-t / 2, 0, b + 0.1f));
    place(collapse.get(), Vector3(t / 2 + xOffset, u / 2 - yOffset, b));
    if (Node* br = browser.get()) {
        place(br, Vector3(t / 2 + xOffset, u / 2 - yInterlining - yOffset, b));
        auto* loader = target->GetComponent<PictureLoader>();
        auto* transmitter = br->GetComponent<Transmitter>();
        if (loader && transmitter) transmitter->Cell = loader;
    }
    // Closes the gap when there is no browser cell. With u = 4, yOffset = 0.2 and yInterlining =
    // 0.5, collapse is at 1.8 and browser at 1.3. `delete_` then goes to 0.8, or to 1.3 without a
    // browser.
    float n = browser.get() ? 2.0f : 1.0f;
    place(delete_.get(), Vector3(t / 2 + xOffset, u / 2 - n * yInterlining - yOffset, b));

    PlaceEditor(TextEditor.get(), target, "Textable", t, u, r, b);
    PlaceEditor(PlaceholderEditor.get(), target, "Placeholderable", t, u, r, b);
}

// Shows the editor only if the target's Category lists exactly this name. A target without a
// Category hides it, which also clears an editor left from the previous target.
void SelectorPosition::PlaceEditor(Node* editor, const Node* target, const char* category, float t, float u, float r,
                                   float b) {
    if (!editor) return;
    auto* cat = target->GetComponent<Category>();
    bool shown = false;
    if (cat)
        for (const std::string& type : cat->type)
            if (type == category) shown = true;
    if (!shown) {
        editor->SetActive(false);
        return;
    }
    editor->SetActive(true);
    Node* own = node();
    engine::Transform* ot = own->transform();
    // An editor under this cell turns with it and so goes by the unturned height u. One placed
    // elsewhere does not get that turn from this cell and goes by r, the height the turned box
    // really takes up.
    if (editor->parent() != own)
        editor->transform()->setLocalPosition(
            Vector3::Scale(ot->localPosition() + Vector3(t / 2, r / 2 + textWidgetOffset, b), ot->localScale()));
    else
        editor->transform()->setLocalPosition(Vector3(t / 2, u / 2 + 2 * textWidgetOffset, b));
}

// ---------------- registration ----------------

ENGINE_TYPE(Selector, Function) {
    // SetBorderElementScale is the one method registered, which lets the handles be resized by
    // name without waiting for an observer to report a change.
    r.field("Target", &Selector::Target)
        .field("TargetMoins1", &Selector::TargetMoins1)
        .field("TargetMoins2", &Selector::TargetMoins2)
        .field("Select", &Selector::Select)
        .field("bottomLeft", &Selector::bottomLeft)
        .field("bottomRight", &Selector::bottomRight)
        .field("topLeft", &Selector::topLeft)
        .field("topRight", &Selector::topRight)
        .field("Top", &Selector::Top)
        .field("Left", &Selector::Left)
        .field("Right", &Selector::Right)
        .field("Bottom", &Selector::Bottom)
        .field("RightWidgets", &Selector::RightWidgets)
        .field("LeftWidgets", &Selector::LeftWidgets)
        .field("OtherWidgets", &Selector::OtherWidgets)
        .field("RightWidget", &Selector::RightWidget)
        .field("LeftWidget", &Selector::LeftWidget)
        .field("TopWidget", &Selector::TopWidget)
        .field("BottomWidget", &Selector::BottomWidget)
        .field("O", &Selector::O)
        .field("TextEditor", &Selector::TextEditor)
        .field("PlaceholderEditor", &Selector::PlaceholderEditor)
        .field("xOffset", &Selector::xOffset)
        .field("widgetPositionOffset", &Selector::widgetPositionOffset)
        .field("contourWidgetScale", &Selector::contourWidgetScale)
        .field("sideWidgetPositionOffset", &Selector::sideWidgetPositionOffset)
        .field("sideWidgetOffset", &Selector::sideWidgetOffset)
        .field("sideWidgetScale", &Selector::sideWidgetScale)
        .field("z", &Selector::z)
        .field("textWidgetOffset", &Selector::textWidgetOffset)
        .field("cornerOffset", &Selector::cornerOffset)
        .field("screen_width_obs", &Selector::screen_width_obs)
        .field("screen_height_obs", &Selector::screen_height_obs)
        .field("cam_size_obs", &Selector::cam_size_obs)
        .field("target_obs", &Selector::target_obs)
        .field("highlight", &Selector::highlight)
        .method("SetBorderElementScale", &Selector::SetBorderElementScale);
}

ENGINE_TYPE(SelectorPosition, Function) {
    // `delete_` is registered as "delete", because the bare word is a C++ keyword and cannot name
    // a member. The outline mesh is not registered, as Outline() makes it when needed.
    r.field("Target", &SelectorPosition::Target)
        .field("vertices", &SelectorPosition::vertices)
        .field("UV", &SelectorPosition::UV)
        .field("triangles", &SelectorPosition::triangles)
        .field("delete", &SelectorPosition::delete_)
        .field("collapse", &SelectorPosition::collapse)
        .field("browser", &SelectorPosition::browser)
        .field("O", &SelectorPosition::O)
        .field("P1", &SelectorPosition::P1)
        .field("P2", &SelectorPosition::P2)
        .field("P3", &SelectorPosition::P3)
        .field("P4", &SelectorPosition::P4)
        .field("Top", &SelectorPosition::Top)
        .field("Left", &SelectorPosition::Left)
        .field("Right", &SelectorPosition::Right)
        .field("Bottom", &SelectorPosition::Bottom)
        .field("TextEditor", &SelectorPosition::TextEditor)
        .field("PlaceholderEditor", &SelectorPosition::PlaceholderEditor)
        .field("LeftLightSaber", &SelectorPosition::LeftLightSaber)
        .field("RightLightSaber", &SelectorPosition::RightLightSaber)
        .field("TopLightSaber", &SelectorPosition::TopLightSaber)
        .field("BottomLightSaber", &SelectorPosition::BottomLightSaber)
        .field("border", &SelectorPosition::border)
        .field("width", &SelectorPosition::width)
        .field("yOffset", &SelectorPosition::yOffset)
        .field("xOffset", &SelectorPosition::xOffset)
        .field("yInterlining", &SelectorPosition::yInterlining)
        .field("textWidgetOffset", &SelectorPosition::textWidgetOffset);
}

}  // namespace Brelum
