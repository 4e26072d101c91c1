// The recogniser registry, the recogniser applier and the design settings,
// as far as the component runtime calls them.
//
// Recognisers decide whether a cell has a given layout (a version) and turn
// a cell from one version into the next. Until the recognisers are built the
// registry answers through a replaceable back end: with none installed no
// cell is recognised and no upgrade succeeds.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum::Analytics {

// A recogniser object: one version's view of a cell.
class Recogniser {
public:
    virtual ~Recogniser() = default;
    engine::Ref<engine::Node> cell;  // the recognised cell
};

class Conf {
public:
    // What the registry asks of the recognisers: which version of a type
    // identifies a cell, and the conversion of a cell between two versions.
    class Backend {
    public:
        virtual ~Backend() = default;
        // By registered type, and by the recogniser's own class.
        virtual std::shared_ptr<Recogniser> Get(engine::Node* /*cell*/, const engine::TypeInfo* /*type*/) {
            return nullptr;
        }
        virtual std::shared_ptr<Recogniser> Get(engine::Node* /*cell*/, std::type_index /*type*/) { return nullptr; }
        virtual std::shared_ptr<Recogniser> Upgrade(engine::Node* /*cell*/, const engine::TypeInfo* /*currentType*/,
                                                    const engine::TypeInfo* /*upgradeType*/) {
            return nullptr;
        }
    };
    // The installed back end (none by default); tests install a stand-in.
    static inline Backend* backend = nullptr;

    // A recogniser or version name resolved to a type; a name ending in
    // ".Others" is tried again without it. None, with "Undefined filter " and
    // the name when `debug` is set, when no type has the name.
    static const engine::TypeInfo* GetFilterType(const std::string& name, bool debug);

    // The recogniser of `type` that identifies the cell in its latest matching version.
    static std::shared_ptr<Recogniser> Get(engine::Node* cell, const engine::TypeInfo* type);
    template <class T>
    static std::shared_ptr<T> Get(engine::Node* cell) {
        if (!backend || !engine::IsAlive(cell)) return nullptr;
        return std::dynamic_pointer_cast<T>(backend->Get(cell, std::type_index(typeid(T))));
    }

    // The cell converted from `currentType` to `upgradeType`: the new recogniser, or none.
    static std::shared_ptr<Recogniser> Upgrade(engine::Node* cell, const engine::TypeInfo* currentType,
                                               const engine::TypeInfo* upgradeType);
};

// The recogniser applier: runs the operation `version` of the recogniser
// `filter` on every cell of its list that the recogniser accepts.
class Analyzer {
public:
    bool all = false;     // consider inactive cells too
    std::string filter;   // the recogniser's type name
    std::string version;  // the operation run on each recognised cell
    std::string reference = "ANY";
    std::string referenceVersion = "ANY";
    std::vector<engine::Ref<engine::Node>> list;

    // What the active filter does with one cell; true when the cell passed.
    // Replaceable until the recognisers are built (none: no cell passes).
    using CellFilter = bool (*)(Analyzer& analyzer, engine::Node* cell);
    static inline CellFilter activeFilter = nullptr;

    // With a non-empty list and `recursive`: those cells and every cell
    // below them (inactive ones too when `all` is set).
    void InitList(const std::vector<engine::Node*>& cells, bool recursive);
    // Runs the active filter on every cell of the list; true when at least one passed.
    bool ApplyFilter();
};

// The design settings: publishes its cell, the design view, when enabled.
class Design : public DNA {
public:
    static inline engine::Ref<engine::Node> designCell;

    void OnEnable() override;

    template <class T>
    static T* Get() {
        engine::Node* c = designCell.get();
        return c ? c->GetComponent<T>() : nullptr;
    }
};

}  // namespace Brelum::Analytics
