// Binder: the block that carries a value from one cell to another.
//
// It sits on a binder cell of its own together with that cell's Trigger.
// When it is enabled and when it starts, its cell's trigger joins the nerves
// of the source cell's trigger and the stimulators of the target cell's
// trigger, so every run of the source trigger runs the binder. A run reads
// the source value (a whole cell, a component, or a member named by sGene),
// converts it by the smart rules, writes it into the target member through
// GetterSetter and stimulates the target cell's trigger.
//
// status: -1 impossible (nothing written, not stimulated, drawn invalid);
// 0 a data binding; 1 a control binding (the target is a condition, or a
// trigger's or condition's "on").
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Trigger;
class Transmitter;

// A reference the XML scene reader resolves after loading.
struct Bind {
    engine::Value parent;                 // the object holding the reference
    const engine::TypeInfo* type = nullptr;  // the member's type
    std::string name;
    std::string UID;                      // the referenced object's identifier
};

class Binder : public Function {
public:
    using Side = std::pair<engine::Value, std::string>;  // an object and a gene
    using Match = std::array<Side, 2>;                   // source, then target
    // Transmitted type to the first transmitter exposing it, in entry order.
    using TransmitterIndex = std::vector<std::pair<const engine::TypeInfo*, engine::Ref<Transmitter>>>;
    // The five kinds of smart matches, in the order they are built.
    struct MatchLists {
        std::vector<Match> explicitDirect, implicitDirect, explicitIndirect, indirectComponent, indirectCell;
    };

    // In memory the fields a run reads come first, the kept hop ahead of them,
    // so that a run touches few cache lines of the binder (the registry keeps
    // its own order).
    bool stimulator = true;                   // after writing, stimulate the target cell's trigger

private:
    // The kept hop (see keepHop): while its ends, their genes (the names of
    // the kept members) and the scene's structure are as they were, a run
    // reads and writes the two members without a check. The ends are known by
    // their liveness keys: a live object's key is its own, so an equal key is
    // the same object. What only the boxed way reads is kept apart (hopAt_).
    struct Hop {
        enum class Conversion : std::uint8_t { Same, ToText, General };
        // Both ends fields of these C++ types: read and written in place.
        enum class Plain : std::uint8_t { None, Bool, Int32, Int64, Float, Double, String };
        bool valid = false;
        Conversion conversion = Conversion::General;
        Plain sPlain = Plain::None, tPlain = Plain::None;
        bool inhibitor = false;  // the target is a trigger's "on"
        int status = 0;
        std::uint64_t version = 0;
        engine::LifeKey sLife, tLife;
        const engine::MemberInfo* sMember = nullptr;
        const engine::MemberInfo* tMember = nullptr;
        void* sField = nullptr;
        void* tField = nullptr;
        // A target that is a text property: its setter, called with the text.
        engine::MemberInfo::TextSetter tText;
    };
    Hop hop_;

public:
    engine::Ref<engine::Object> source;       // the source object (cell or component)
    std::string sGene;                        // the source member; empty: the object itself
    engine::Ref<engine::Object> target;       // the target object
    std::string tGene;                        // the target member
    engine::Ref<engine::Node> sCell;          // the cell holding the source
    engine::Ref<engine::Node> tCell;          // the cell holding the target
    engine::Ref<Trigger> tTrigger;            // cache of the target cell's trigger
    engine::Ref<engine::Component> connector_meshRenderer;  // the connector's renderer on the binder cell
    engine::Ref<engine::Component> sense_spriteRenderer;    // renderer of the child cell "Sense"
    engine::Value content;                    // the value read and converted at the last check or run

private:
    // The kept hop's ends as the registry's accessors take them.
    struct HopAt {
        engine::Instance source, target;
    };
    HopAt hopAt_;

public:
    const engine::TypeInfo* sType = nullptr;  // the source value's type
    engine::Ref<engine::Node> sCellNG;        // the source cell as drawn
    std::vector<std::string> sT;              // type names the source side exposes
    TransmitterIndex sD;
    engine::Ref<engine::Node> tCellNG;        // the target cell as drawn
    const engine::TypeInfo* tType = nullptr;  // the target member's type
    std::string _tType;                       // tType's name, or "null"
    engine::Value container;                  // scratch value
    std::vector<std::string> tT;
    TransmitterIndex tD;
    bool isSmartBinding = true;
    bool implicitSmartBinding = true;
    int stat = 0;                             // status of the last check, for display
    std::vector<Match> MatchesList;
    bool NG_expanded = false;
    engine::Ref<Trigger> trigger;                           // the binder cell's own trigger

    // Materials, loaded once by their resource names ("bind_invalid", "bind_signal",
    // "bind_data", "Sense"); missing while no resource of that name exists.
    static inline engine::Ref<engine::Object> bind_invalid_mat, bind_signal_mat, bind_data_mat, sense_mat;
    // The resource names of the materials the last Colorer() chose for the connector and the sense sprite.
    std::string connectorMaterial, senseMaterial;
    // Finds a material resource by name (none by default); the render layer installs it.
    static inline engine::Object* (*materialLoader)(const std::string& name) = nullptr;

    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

    void Trig() override;
    int CheckUnitaire();
    int CheckUnitaire(const engine::Value& source, const std::string& sGene, const engine::Value& target,
                      const std::string& tGene, engine::Value& content);
    void Stimulate();

    engine::Value get(const engine::Value& object, const std::string& gene);
    engine::Value get(const Transmitter* transmitter);
    const engine::TypeInfo* setType(const engine::Value& object, const std::string& gene);
    static bool isContent(const engine::Value& object, const std::string& gene);
    bool isInhibitor() const;
    bool IsInvalid() const;
    bool IsRefType() const;

    void InitColorer();
    void Colorer();

    // ---- resolution ----
    // Resolves and checks the binder; returns and stores `status`.
    int Check();
    // Prepares the binder: smart, through the cells' exposed transmitters, or explicit.
    void Init();
    void GetTransmitter();
    void SmartBinding();
    void SmartBinding(const engine::TypeInfo* targetType, Transmitter* targetTransmitter, MatchLists& lists);
    static std::vector<Transmitter*> GetExposedTransmitters(engine::Node* cell);
    static engine::Node* GetRealCell(engine::Node* cell);
    void Transmitter2Source();
    void Transmitter2Target();
    void Transmitter2Source(Transmitter* transmitter);
    void Transmitter2Target(Transmitter* transmitter);
    void Transmit(Transmitter* sourceTransmitter, Transmitter* targetTransmitter);
    void Apply(const engine::Value& source, const std::string& sGene, const engine::Value& target,
               const std::string& tGene);
    void setSourceCell();
    void setTargetCell();
    void resetSource();
    void resetTarget();
    // Re-parents the source cell under the target cell (the World cell when missing).
    static void AddChild(engine::Node* target, engine::Node* source);
    void Aggregate();

private:
    void wire();
    // What a binder needs to know of the object on one side, found once per object and gene.
    struct SideInfo {
        std::int64_t id = -1;  // the object's instance id (no object: -1)
        std::string gene;
        const engine::TypeInfo* type = nullptr;
        const engine::MemberInfo* member = nullptr;
        engine::Instance instance;
        engine::Node* cell = nullptr;  // the object itself when a cell, else its component's cell
        bool isNode = false, isComponent = false, isTrigger = false, isState = false, isContent = false;
    };
    SideInfo sInfo_, tInfo_;
    // The side's description, refreshed when the object or the gene changed; null for no engine object.
    const SideInfo* describe(SideInfo& cache, const engine::Value& object, const std::string& gene);
    const engine::MemberInfo* memberOf(SideInfo& cache, const engine::Value& object, const std::string& gene);
    const engine::TypeInfo* typeOf(const SideInfo* d, const engine::Value& object, const std::string& gene);
    const engine::TypeInfo* shownType_ = nullptr;  // the type _tType was written for

    // The resolved hop between two members holding plain values (numbers, booleans,
    // texts): kept after a successful check while the two ends, their genes and the
    // scene's structure are unchanged, so a run reads, converts and writes without
    // checking again. Failures are never kept: a binding that fails is checked (and
    // reported) on every run.
    bool hopHolds() const;
    void keepHop(const SideInfo* sd, const SideInfo* td);
    void runKeptHop();
    bool runTypedHop();
    bool runTextSetterHop();
    static char* numberText(Hop::Plain type, const void* field, char* buf, engine::Value& content);
    static Hop::Plain plainOf(const engine::TypeInfo* t);
    void stimulateKept();
    // The target cell's trigger (kept in tTrigger), null when it has none.
    Trigger* targetTrigger();
    // Tells the target trigger who stimulates it (and, for a trigger's "on", who inhibits it).
    void markStimulated(Trigger& tt, bool inhibitor);
    // A target cell that has no component named by the target gene; reported once.
    bool missingTargetComponent(const engine::Value& target);
    std::int64_t reportedMissing_ = -1;  // instance id of the cell last reported
    std::string reportedGene_;
};

}  // namespace Brelum
