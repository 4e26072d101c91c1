// Cells produced from data rather than authored in the scene:
//
//   Factory       one copy of a template cell per row of a table held in
//                 memory, one row per frame (a frame-stepped task). The
//                 copy's input fields name the columns they show ("Name",
//                 "Price"): with `headed`, the first row gives the column
//                 names, and each field whose text is one of them receives
//                 that row's value; the other fields keep their text.
//   Browser       a picture cell for every loaded resource of a type
//                 (sprites by default), laid out under `root` in columns of
//                 5 places along +y, one column after the other along +x.
//   LoadTemplate  the path of a template file in the folder "Templates" of
//                 the application's read-only data. The name comes from
//                 outside, so it must stay a name inside that folder: an
//                 absolute name or one with a ".." step gives no path.
//
// Produced cells are named after their model, without suffix. The factory
// clears `root` at the end of the frame before it starts producing; the
// browser's Clear destroys `root`'s children at once.
#pragma once

#include <map>
#include <string>

#include "platform/math.hpp"
#include "platform/node.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class Factory : public PFunction {
public:
    engine::List<engine::List<std::string>> list;  // the table: rows of texts
    bool headed = false;                           // the first row holds the column names
    engine::Ref<engine::Node> Template;            // copied once per data row
    engine::Ref<engine::Node> root;                // parent of the produced cells
    engine::Vector3 offset;                        // stored with the settings; unread
    float size = 1;                                // stored with the settings; unread

    engine::Task Do() override;
    // Every child of `parent` is destroyed at the end of the frame.
    static void Clear(engine::Node* parent);
    // Fills the cell's input fields that name a column with the row's value there.
    void SetField(engine::Node* cell, const engine::List<std::string>& row);
    // Gives `Target` the world scale of `Model` under its own parent.
    static void Rescale(engine::Node* Target, engine::Node* Model);

    // Column name -> column index, from the first row (the first occurrence wins).
    const std::map<std::string, int>& Headers() const { return headers; }

private:
    std::map<std::string, int> headers;
    int runs = 0;  // runs started; only the latest one goes on producing
};

class Browser : public Function {
public:
    engine::Ref<engine::Node> root;
    int Ncol = 10;     // handed to the grid as its row count, which the grid does not read
    float size = 1;    // the larger side of every produced picture, in local units
    std::string type;  // stored type name of the resources shown; the engine's sprite by default

    Browser();
    void Trig() override;
    // A new cell at the scene root showing the sprite, its box fitted to the picture.
    engine::Node* CreateItem(engine::Sprite* sprite);
    // Every child of `root` is destroyed at once.
    void Clear();
};

class LoadTemplate : public Function {
public:
    std::string template_;  // the template's file name ("template" in scene data)
    std::string templatepath;  // output: its path, or empty when the name is refused

    void Trig() override;
    // True for a name that stays inside the folder it is joined to.
    static bool IsPlainName(const std::string& name);
};

}  // namespace Brelum
