// Cell creation: copies of cells made while the application runs.
//
// `Creator::Create` is the one copy operation the system uses for cells made
// from models (list rows, spacers, recogniser models, factory rows): it copies
// the source cell (the real cell behind a transmitter) with its subtree,
// carries along the outside binder cells aggregated to it, names the copy
// after its model, places it relative to the source or to a reference box per
// axis with an offset, attaches it (plainly or by aggregation), cuts the
// trigger links that would leave the copy and records the source as the
// copy's model. The `Creator` block runs it from its settings.
//
// The outside link cells live under the source cell only while it is copied;
// a guard puts them back under their own parents however the copy ends.
//
// Companions: `CreatorList` appends a copy below the items of a list cell,
// `Copyer` copies transmitted values from a cell to its copy, and `Reference`
// finds the binder links that travel with a copy and restores missing
// references from an original.
#pragma once

#include <string>
#include <vector>

#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Trigger;

class Creator : public Function {
public:
    engine::Ref<engine::Node> parent;         // the cell under which the copy is wanted
    engine::Ref<engine::Node> original;       // the cell to copy (its real cell is copied)
    engine::Ref<engine::Node> copy;           // output: the copy made by the last run
    engine::Vector3 Offset;                   // world offset added to the copy's position
    engine::Ref<engine::Node> copy_position;  // the reference cell at whose box the copy is placed
    bool x_position = true;                   // axes taken from `copy_position`
    bool y_position = true;
    bool z_position = true;
    bool constantScale = false;        // kept with the settings; the copy does not read it
    bool force_parent = false;         // attach under `parent` even when the source lies under it
    bool NG_parent_systemic = false;   // attach by aggregation instead of plain re-parenting
    bool identity_conversion = false;  // give the source an identity first when it has a fractal only

    // Runs Create from the settings and stores the copy in `copy`.
    void Trig() override;

    // Copies `original` (its real cell); none when it is missing. `parent` and
    // `copy_position` may be none.
    static engine::Node* Create(engine::Node* original, engine::Node* parent, engine::Node* copy_position,
                                engine::Vector3 Offset, bool x_position, bool y_position, bool z_position,
                                bool constantScale, bool force_parent, bool NG_parent_systemic,
                                bool identity_conversion, bool debug);
    // Cuts, in every trigger of a fresh copy (inactive ones too), the nerves
    // and stimulators that leave the copy or whose binder does not belong to
    // the trigger's cell. Entries are cleared in place: lists keep their length.
    static void SynapticCleanUp(engine::Node* copy);
    // Adds an Identity to a cell that carries a fractal but no Identity (with a warning).
    static void IdentityConversion(engine::Node* cell);
    // The world position that puts the cell's box centre on the reference's box
    // centre, plus `Offset`; without a box on either, the reference's position
    // plus `Offset` (the cell is then moved there at once).
    static engine::Vector3 GetPosition(engine::Node* cell, engine::Node* reference, engine::Vector3 Offset);
};

// Appends a copy of `original` under the list cell named like `position`, one
// item height below the items already there.
class CreatorList : public Function {
public:
    engine::Ref<engine::Node> original;
    engine::Ref<engine::Node> copy;           // output
    engine::Ref<engine::Node> copy_position;  // where the first item sits (else `original`)
    engine::Ref<engine::Node> position;       // the list cell

    void Trig() override;
    // On the copy's own trigger only: the nerves that leave the copy are set to none.
    void SynapticCleanUp();

private:
    engine::Vector3 Offset;  // only y is written
};

// Copies the values named by the transmitters of `original` into those of
// `copy`, pair by pair, when both cells carry as many.
class Copyer : public Function {
public:
    engine::Ref<engine::Node> original;
    engine::Ref<engine::Node> copy;

    void Trig() override;
};

// Static helpers of copies.
class Reference {
public:
    static bool debug;

    // The triggers outside `original`, reached from its triggers through nerves
    // and stimulators, that carry a binder and a valid aggregation block: the
    // binder cells that travel with a copy of `original`.
    static std::vector<Trigger*> GetConnectedLinks(engine::Node* original);

    // Every registered field of T missing in `ToRestore` takes `original`'s value when that one is present.
    template <class T>
    static void RestoreNullReferences(T* ToRestore, T* original) {
        RestoreNullReferences(static_cast<engine::Object*>(ToRestore), static_cast<engine::Object*>(original),
                              engine::TypeOf<T>());
    }
    static void RestoreNullReferences(engine::Object* ToRestore, engine::Object* original,
                                      const engine::TypeInfo* type);
};

}  // namespace Brelum
