// Showing a data table to the user, and enriching it:
//
//   Item             one tile of a recycled list: the list sets its row
//                    (`dataIndex`, 1-based) and calls SetData, which copies
//                    that row's fields into the tile's record cell, or, on
//                    tiles without one, into the tile's text inputs
//   MyDataTable      fills the platform's table widget from a table text (or
//                    from a data table): columns from the header line, one
//                    body row per further line, with selection and
//                    header-click callbacks
//   MyDataTableData  a built-in sample data set of the table widget
//   AroundMe         adds to a data table a column with each row's distance
//                    in metres from a place, for lists of nearby places
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "blocks/data_object.hpp"
#include "connectors/gps.hpp"
#include "geometry/tile.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class BrObject;
class Trigger;

class Item : public Tile {
public:
    static inline const std::string INDEX = "#";

    int index = 0;
    int dataIndex = 0;
    int groupIndex = 0;
    engine::Ref<BrObject> brobject;
    // Tiles without a record: a field name and the text components that show it,
    // each with the trigger of its cell to run after.
    std::map<std::string, std::vector<std::pair<engine::Ref<engine::Component>, engine::Ref<Trigger>>>> fields;

    Item() = default;
    Item(engine::Node* cell, int index);

    void SetData(DataObject* table);
    void GetDataDeprecated();
    void SetDataDeprecated(DataObject* table);
    // The control's translator when it has one, else the control.
    static engine::Component* GetTextComponent(engine::InputField* control);
    // An input field shows the text; a translator takes it as its key.
    static void SetTextComponent(engine::Component* component, const std::string& text);
};

class MyDataTable : public Function {
public:
    engine::Ref<engine::TableWidget> table;
    engine::Ref<engine::Sprite> iconUp, iconDown;  // set in the scene; not read
    std::string raw;
    std::vector<std::string> RowSeps;               // not read
    std::vector<std::string> ColSeps{"|"};
    std::vector<std::string> lines;
    // When set, the rows shown are this data table's, after its filter chain,
    // written as table text (its header line, then its rows) in place of `raw`.
    engine::Ref<DataObject> dataObject;

    void Trig() override;
    void DrawTable();
    void GetHeaders(const std::vector<std::string>& lines);
    void GetData(const std::vector<std::string>& lines);
    void OnHeaderClick(engine::TableWidget::Column* column);
    void OnTableSelectedWithCol(const engine::TableWidget::Row* row, const engine::TableWidget::Column* column);
    void OnInputFieldChange(const engine::TableWidget::Row* row, const engine::TableWidget::Column* column,
                            const std::string& oldText, const std::string& newText);
    void MoveSelection();

private:
    std::vector<std::string> SplitCols(const std::string& line) const;
};

class MyDataTableData {
public:
    struct Population {
        std::string city, country;
        int rank = 0, population = 0, density = 0;
        float sqkm = 0;
        std::string extraText;
    };
    static std::vector<Population> Generate();
};

class AroundMe : public Function {
public:
    engine::Ref<DataObject> dataObject;
    GPS::Location myLocation;
    float latitude = 0, longitude = 0;
    std::string latitudeHeader, longitudeHeader;
    std::string distanceHeader = "distance";
    int latitudeIndex = -1, longitudeIndex = -1;
    std::string distance;
    std::string aroundMe;

    void OnEnable() override { myLocation = GPS::Location(latitude, longitude); }
    void Trig() override;
    // The distance in whole metres from the row's place to `myLocation`, as text.
    std::string ComputeField(const Row& row, const std::string& field = std::string()) const;
    // `aroundMe`: a short text of `distance` in metres or kilometres.
    void Around();
};

}  // namespace Brelum
