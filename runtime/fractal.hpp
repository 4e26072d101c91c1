// Systemic levels: one global level of detail decides, for every cell, whether
// it is shown, whether it reacts to the pointer and whether its blocks run.
//
// A cell that takes part carries a `fractal`: its systemic order (its depth in
// the nesting of worlds), the state that follows from comparing the order with
// the global level, the flags that refine visibility, responsiveness and
// life, and the links to the inside world that replaces the cell when it is
// expanded. SystemicUpdate() recomputes all of this for a cell and every cell
// below it; callers run it after every change of structure.
//
// Inside and outside: a cell A with an inside world holds in `inside` the
// fractal of the cell I that carries that world; A is its own `outside`, and I
// has inside = I, outside = A. Collapsed, I lies below A. Expanded, I has taken
// A's place under A's former parent and A lies below I.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/node.hpp"
#include "runtime/dna.hpp"
#include "runtime/ability.hpp"
#include "runtime/state.hpp"

namespace engine {
class Renderer;
class Graphic;
class Canvas;
class Collider;
class InputField;
class Selectable;
class Camera;
}  // namespace engine

namespace Brelum {

class Trigger;
class OnSystemicLevelChange;

enum class SystemicState : std::int32_t { Null = 0, Instance = 1, Class = 2, Meta = 3 };
enum class isAliveWhen : std::int32_t {
    Always = 0,
    Null = 1,
    Instance = 2,
    Class = 3,
    NotNull = 4,
    NotInstance = 5,
    NotClass = 6,
    Active = 7,
    Meta = 8,
    NotMeta = 9,
};
const char* ToString(SystemicState s);

class fractal : public DNA {
public:
    fractal() { familyBits_ |= KFractal; }
    static constexpr Kind kKind = KFractal;
    int startLevel = 3;
    engine::Ref<fractal> root;
    int maxsystemicLevel = 0, minsystemicLevel = 0, systemicLevel = 0;
    int systemicOrder = 0;
    engine::Ref<engine::Node> systemicNode;
    SystemicState systemicState = SystemicState::Null;
    Brelum::isAliveWhen isAliveWhen = Brelum::isAliveWhen::Always;
    bool visible = false;
    bool active = true;
    bool alive = true;
    bool pattern = false;
    bool decorative = false;
    bool transparent = false;
    engine::Ref<fractal> inside;
    engine::Ref<fractal> outside;

private:
    // The components of this cell (and the parent's fractal) that the systemic
    // state switches, looked up once and kept while the scene's structure is
    // unchanged. In memory it follows the fields the update reads, so that an
    // update of a cell reads the fractal's first lines only: the look-ups every
    // cell has come first, the rarer ones after a mask of those present.
    struct Kept {
        enum : std::uint32_t {
            HasGraphic = 1,
            HasCanvas = 2,
            HasField = 4,
            HasLife = 8,
            HasOnLevel = 16,
            HasSelectable = 32,
            HasCamera = 64,
        };
        std::uint64_t version = 0;
        engine::Node* cell = nullptr;
        fractal* parent = nullptr;
        engine::Renderer* renderer = nullptr;
        engine::Collider* collider = nullptr;
        Trigger* trigger = nullptr;
        std::uint32_t present = 0;  // which of the look-ups below were found
        engine::Graphic* graphic = nullptr;
        engine::Canvas* canvas = nullptr;
        engine::InputField* field = nullptr;
        Life* life = nullptr;
        Brelum::OnSystemicLevelChange* onLevel = nullptr;
        engine::Selectable* selectable = nullptr;
        engine::Camera* camera = nullptr;
    };
    Kept kept_;

public:
    std::string vers;
    bool expanded = true, expandedRelative = true;
    bool decoration = false;

    static inline int _systemicLevel = 0;
    static inline int _maxsystemicLevel = 0;
    static inline int _minsystemicLevel = 0;
    static inline std::string _vers;
    static std::vector<engine::Ref<State>>& OnSystemicLevelChangeList();

    void OnEnable() override;

    void SystemicUpdate();
    void SetSystemicState();
    void SystemicLevelUp();
    void SystemicLevelDown();
    void SetSystemicLevel();
    void InitLevel();
    void Init();
    void SetSystemicOrder();
    void SystemicOrderUp();
    void SystemicOrderDown();
    static void SubscribeOnSystemicLevelChange(State* state);
    static void UnSubscribeOnSystemicLevelChange(State* state);
    static void OnSystemicLevelChange();

    bool isVisible();
    bool isActive();
    bool isAlive();
    bool isTransparent() const { return transparent && systemicState == SystemicState::Instance; }
    bool isDecorative() const { return decorative && systemicState == SystemicState::Instance; }
    void SetVisibility(bool value);
    void SetResponsivness(bool value);
    void SetLife(bool value);
    void SetOutside();
    void SetInside(fractal* in);
    bool IsInside() const { return inside.get() == this; }
    bool IsExpanded() const;
    bool isPattern() const { return pattern; }
    void Expand();
    void Collapse();
    void SetRoot();
    void Set();

private:
    void logLevel();
    fractal* parentFractal() const;
    // The kept look-ups while the scene's structure is unchanged, else made anew.
    const Kept& kept() {
        if (kept_.version == engine::detail::g_structureVersion && kept_.cell == node()) return kept_;
        return keep();
    }
    const Kept& keep();
};

// Shows or hides cells through their fractals (or their active flag).
class Visible : public Function {
public:
    engine::Ref<engine::Node> Target;
    std::vector<engine::Ref<engine::Node>> Targets;
    bool visible = false;
    bool fractal = true;
    engine::Ref<Varevor::Ability> ability;

    void Trig() override;
    static void SetVisibility(engine::Node* cell, bool value, const Varevor::Ability* ability);
    static bool isVisible(engine::Node* cell);
};

class Systemics : public Function {
public:
    engine::Ref<engine::Node> cell;
    void Trig() override;
};

class isSystemicState : public Function {
public:
    engine::Ref<engine::Node> Subject;
    SystemicState state = SystemicState::Null;
    bool ans = false;
    void Trig() override;
};

class isPattern : public Function {
public:
    engine::Ref<engine::Node> Subject;
    bool ans = false;
    void Trig() override;
};

// On whenever the systemic level changes: subscribes when enabled, reloaded
// and at start; leaves the list when destroyed.
class OnSystemicLevelChange : public State {
public:
    void OnEnable() override;
    void OnReload() override;
    void Start() override;
    void OnDestroy() override;
    bool isOn() override { return true; }
};

// Told of level changes; keeps the base condition's answer.
class OnSystemicStateChange : public State {
public:
    void OnEnable() override;
    void OnDestroy() override;
};

class intersect : public engine::Component {
public:
    engine::Ref<engine::Node> A, B;
};

class isInhibited : public engine::Component {};

}  // namespace Brelum
