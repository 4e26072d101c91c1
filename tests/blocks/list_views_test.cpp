/*
 * Checks how table text reaches the screen: a DataObject holds a header and rows read from text
 * with bars and line ends, and items, a table widget and a distance block read or extend it. The
 * tests build small node trees, step the engine where components have to start first, then call
 * SetData or Trig and compare field texts, widget rows or captured log lines. Row handles taken
 * before a run show whether rows were replaced or changed in place. The last test covers plain
 * functions that need no engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/data_object.hpp"
#include "blocks/list_views.hpp"
#include "connectors/br_object.hpp"
#include "connectors/gps.hpp"
#include "persistence/formatter.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/ui.hpp"
#include "presentation/translator.hpp"
#include "runtime/ability.hpp"
#include "runtime/content.hpp"
#include "runtime/trigger.hpp"
#include "tables.hpp"

using namespace Brelum;
using engine::Node;
using tables::RowsOf;
using Table = tables::Texts;

namespace {

class ListViews : public tables::Fixture {
protected:
    DataObject* Data(const std::string& text) { return tables::Fixture::Data("data", text); }
    // A tile with a record cell and value field cells, one per name.
    Node* RecordTile(const std::vector<std::string>& names) {
        Node* tile = Node::Create("tile");
        tile->SetActive(false);  // as a scene file builds it: settings first, then the cell wakes
        tile->AddComponent<BrObject>();
        for (const std::string& n : names) {
            Node* f = Node::Create(n, tile);
            auto* in = f->AddComponent<engine::InputField>();
            // The marker text tells a field that was never written from one that was: weight must
            // still show "old weight" after the item is filled.
            in->setText("old " + n);
            auto* b = f->AddComponent<BrObject>();
            b->_name = n;
            b->inputField = in;
            f->AddComponent<Trigger>();
        }
        tile->SetActive(true);
        eng.Step();  // the record cells start and read their fields
        return tile;
    }
    // Gives ? when no child has that name, so a mistyped field name fails the comparison.
    std::string Shown(Node* tile, const std::string& field) {
        for (Node* c : tile->children())
            if (c->name() == field) return c->GetComponent<engine::InputField>()->text();
        return "?";
    }
};

// The first line is the header, so row 1 is Paris and row 2 is Lyon. An item's dataIndex counts
// rows the same way, from 1.
const char* kCities = "id|city|country\n1|Paris|France\n2|Lyon|France";

}  // namespace

TEST_F(ListViews, AnItemFillsItsRecordFromItsRow) {
    DataObject* data = Data(kCities);
    Node* tile = RecordTile({"city", "#", "weight"});
    // The constructor picks up the tile's BrObject, and its second argument is the number the #
    // field shows. That number is separate from dataIndex, which chooses the table row.
    Item item(tile, 7);
    ASSERT_NE(item.brobject.get(), nullptr);
    item.dataIndex = 2;
    item.debug = true;
    engine::LogCapture log;
    item.SetData(data);
    EXPECT_EQ(Shown(tile, "city"), "Lyon");
    EXPECT_EQ(Shown(tile, "#"), "7");              // the tile's index, whatever the table holds
    EXPECT_EQ(Shown(tile, "weight"), "old weight");  // no such column: the field keeps its value
    EXPECT_TRUE(log.contains(" column 'weight' not found in databObject Header\n0"));
    EXPECT_TRUE(item.brobject->source.isNull());  // the record cell has taken it

    // A row beyond the table, or no row at all: the record is unchanged.
    struct Case {
        int dataIndex;
        const char* warning;
    } cases[] = {{3, "3 > 2"}, {0, "0 is negative or zero"}, {-1, "-1 is negative or zero"}};
    for (const Case& c : cases) {
        // Clearing first ties the warning to this index alone. With two rows the valid indexes are
        // 1 and 2, so 3, 0 and -1 are refused, and the record still shows Lyon from the last good
        // call.
        log.clear();
        item.dataIndex = c.dataIndex;
        item.SetData(data);
        EXPECT_EQ(Shown(tile, "city"), "Lyon") << c.dataIndex;
        EXPECT_TRUE(log.contains(std::string("Out of range index in DataObject\n") + c.warning)) << log.text();
    }
    log.clear();
    item.SetData(nullptr);
    EXPECT_TRUE(log.contains("null DataObject"));
}

TEST_F(ListViews, ATileWithoutRecordFillsItsTextInputs) {
    DataObject* data = Data(kCities);
    Node* tile = Node::Create("tile");
    // The content's value is the column name that fills the input. The node's own name plays no
    // part: label is filled from country.
    auto field = [&](const std::string& name, const std::string& key, Node* parent) {
        Node* n = Node::Create(name, parent);
        auto* in = n->AddComponent<engine::InputField>();
        auto* content = n->AddComponent<Content>();
        content->value = engine::Value(key);
        n->AddComponent<Trigger>();
        return in;
    };
    engine::InputField* city = field("city", "city", tile);
    engine::InputField* country = field("country", "country", tile);
    engine::InputField* skipped = field("kept", "city", tile);
    Varevor::Ability_::AddAbility(skipped->node(), "Filter Not Respawnable");
    engine::InputField* translated = field("label", "country", tile);
    auto* translator = translated->node()->AddComponent<Translator>();
    engine::InputField* noKey = field("none", "", tile);
    eng.Step();  // the contents mirror their values as text

    // The item gathers its fields while it is built, so the filter ability and the keys have to be
    // in place by now.
    Item item(tile, 0);
    EXPECT_EQ(item.brobject.get(), nullptr);
    // The map is keyed by column, not by field. The filtered field and the one with an empty key
    // are left out, and label joins country, which gives two columns for three fields.
    ASSERT_EQ(item.fields.size(), 2u);
    EXPECT_EQ(item.fields["city"].size(), 1u);
    EXPECT_EQ(item.fields["country"].size(), 2u);
    item.dataIndex = 1;
    item.SetData(data);
    EXPECT_EQ(city->text(), "Paris");
    EXPECT_EQ(country->text(), "France");
    EXPECT_EQ(translator->ID, "France");  // the translator takes the key, not the field
    EXPECT_EQ(translated->text(), "");
    EXPECT_EQ(skipped->text(), "");
    EXPECT_EQ(noKey->text(), "");
    item.dataIndex = 0;
    city->setText("kept");
    item.SetData(data);  // no row 0: nothing is written, nothing fails
    EXPECT_EQ(city->text(), "kept");
}

TEST_F(ListViews, MyDataTableFillsTheTableWidget) {
    Node* n = Node::Create("table");
    auto* widget = n->AddComponent<engine::TableWidget>();
    auto* view = n->AddComponent<MyDataTable>();
    view->table = widget;
    // With the header at index 0, the blank line stands at index 2 and Lyon at index 3.
    view->raw = "id|city\n1|Paris\n\n3|Lyon";
    view->debug = true;
    engine::LogCapture log;
    view->Trig();
    ASSERT_EQ(widget->columns.size(), 2u);
    EXPECT_EQ(widget->columns[0].name, "id");
    EXPECT_EQ(widget->columns[0].headerIcon, "UP");
    ASSERT_EQ(widget->rows.size(), 2u);
    EXPECT_EQ(widget->rows[0].id, "1");
    EXPECT_EQ(widget->rows[1].id, "3");  // the blank line is skipped; the row keeps its line number
    EXPECT_EQ(widget->rows[1].elements, (std::vector<std::string>{"3", "Lyon"}));
    EXPECT_TRUE(log.contains("Unexpected empty row at index 2"));
    EXPECT_TRUE(log.contains("words[1] = Lyon"));
    ASSERT_NE(widget->body(), nullptr);
    EXPECT_EQ(widget->body()->childCount(), 2);

    // A header click turns the icon and reloads the rows in text order.
    widget->ClickHeader(0);
    EXPECT_EQ(widget->columns[0].headerIcon, "DOWN");
    // Choosing another column clears the first icon and starts again at UP. The rows are reloaded,
    // not appended, so there are still two.
    widget->ClickHeader(1);
    EXPECT_EQ(widget->columns[0].headerIcon, "");
    EXPECT_EQ(widget->columns[1].headerIcon, "UP");
    EXPECT_EQ(widget->rows.size(), 2u);

    log.clear();
    // The message names a row by its id, not its position: row 1 has the id 3. A column of -1,
    // meaning no cell, is shown as N/A.
    widget->SelectCell(1, 1);
    EXPECT_TRUE(log.contains("You Clicked: 3 Column: 1"));
    widget->SelectCell(0, -1);
    EXPECT_TRUE(log.contains("You Clicked: 1 Column: N/A"));
    // Row 0 was selected last, so the move ends on row 1.
    view->MoveSelection();
    EXPECT_EQ(widget->selectedRow(), 1);
    widget->EditCell(0, 1, "Nice");
    EXPECT_TRUE(log.contains("Change from Paris to Nice"));

    // A second run rebuilds the body.
    view->raw = "a\nx";
    // One column and one row are left, and the node still has a single child: the old body is
    // removed, not kept beside the new one.
    view->Trig();
    EXPECT_EQ(widget->columns.size(), 1u);
    EXPECT_EQ(widget->body()->childCount(), 1);
    EXPECT_EQ(n->childCount(), 1);

    // From a data table, after its filter chain.
    DataObject* data = Data("id|city|size\n1|Paris|100\n2|Lyon|9\n3|Nice|10");
    // Numeric order is 9, 10, 100, so Lyon comes first and Paris last. Text order would put 10 and
    // 100 before 9.
    data->ordered_col = "size";
    data->isNumeric = true;
    data->Trig();
    // The raw text still holds the one-column table, so the three rows found below show that a
    // data object goes before raw.
    view->dataObject = data;
    view->Trig();
    ASSERT_EQ(widget->rows.size(), 3u);
    EXPECT_EQ(widget->rows[0].elements[1], "Lyon");
    EXPECT_EQ(widget->rows[2].elements[1], "Paris");
    EXPECT_EQ(widget->columns[2].name, "size");

    log.clear();
    // With neither source there is no header to build from: the run logs that and leaves the
    // widget without rows.
    view->dataObject = nullptr;
    view->raw = "";
    view->Trig();
    EXPECT_TRUE(log.contains("The header line is empty"));
    EXPECT_TRUE(widget->rows.empty());
}

TEST_F(ListViews, AroundMeAddsADistanceColumn) {
    DataObject* data = Data("lat|lon\n48.8566|2.3522\n45.764|4.8357");
    auto* around = Node::Create("around")->AddComponent<AroundMe>();
    // Switched off while the coordinates are set, because they are read at the moment of enabling.
    // A later change of place needs the same off and on.
    around->setEnabled(false);
    around->latitude = 48.8566f;
    around->longitude = 2.3522f;
    around->setEnabled(true);  // the place is taken when enabled
    around->dataObject = data;
    around->latitudeHeader = "lat";
    around->longitudeHeader = "lon";
    RowsRef before = data->words;
    around->Trig();
    // The new column goes after lat and lon, at index 2. The -1 is the answer for a missing
    // header.
    EXPECT_EQ(data->headers.Get("distance", -1), 2);
    Table rows = RowsOf(data->words);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"48.8566", "2.3522", "0"}));
    ASSERT_EQ(rows[1].size(), 3u);
    int lyon = std::stoi(rows[1][2]);
    EXPECT_NEAR(lyon, 392000, 2000);  // Paris to Lyon, about 392 km
    // A second run overwrites the field in place, in every table that holds the row.
    around->latitude = 45.764f;
    around->longitude = 4.8357f;
    around->setEnabled(false);
    around->setEnabled(true);
    // This handle holds the table made by the first run. From Lyon the figures change sides: row 1
    // becomes 0 and row 0 gets the distance row 1 had before.
    RowsRef second = data->words;
    around->Trig();
    EXPECT_EQ((*data->words)[1].at(2), "0");
    EXPECT_EQ((*second)[1].at(2), "0");
    EXPECT_EQ((*second)[0].at(2), std::to_string(lyon));
    EXPECT_EQ(RowsOf(before), (Table{{"48.8566", "2.3522"}, {"45.764", "4.8357"}}));  // new rows, not changed

    // A row too short to reach the distance column is filled up to it, never written past.
    DataObject* ragged = Data("id|lat|lon|name|distance\n1|48.8566|2.3522\n2|45.764|4.8357|Lyon|old");
    // The distance column already exists here, at index 4, while the first row ends at index 2, so
    // index 3 is filled with an empty text. The place is still Lyon, which turns "old" in the
    // second row into 0.
    around->dataObject = ragged;
    around->Trig();
    Table r = RowsOf(ragged->words);
    EXPECT_EQ(r[0], (std::vector<std::string>{"1", "48.8566", "2.3522", "", r[0][4]}));
    EXPECT_EQ(r[1][4], "0");
    EXPECT_EQ(r[1][3], "Lyon");

    // Without both coordinate columns nothing happens.
    engine::LogCapture log;
    around->debug = true;
    around->latitudeHeader = "nope";
    around->Trig();
    EXPECT_TRUE(log.contains("No header for latitude and longitude"));

    // Around rounds to whole units: 1534 metres are 1.534 km, shown as 2 km, and 640.4 becomes 640
    // m.
    around->distance = "1534";
    around->Around();
    EXPECT_EQ(around->aroundMe, "2 km");
    around->distance = "640.4";
    around->Around();
    EXPECT_EQ(around->aroundMe, "640 m");
}

TEST(Services, DistanceQuotedAndTheSampleData) {
    GPS::Location paris(48.8566, 2.3522), same(48.8566, 2.3522), london(51.5074, -0.1278);
    EXPECT_DOUBLE_EQ(GPS::Distance(paris, same), 0.0);
    EXPECT_NEAR(GPS::Distance(paris, london), 344000, 2000);
    // Opposite points on the equator are half a circumference apart: pi times the radius of
    // 6378137 metres, about 20037.5 km.
    EXPECT_NEAR(GPS::Distance(GPS::Location(0, 0), GPS::Location(0, 180)), 3.14159265358979 * 6378137, 1);
    EXPECT_EQ(paris.ToString(), "Lat = 48.8566 - Long = 2.3522 - Alt = 0");
    // A quote inside the text is doubled by default. A second argument is put before the quote
    // instead, here a backslash. The outer quotes are there even for an empty text.
    EXPECT_EQ(Formatter::Quoted("it's"), "'it''s'");
    EXPECT_EQ(Formatter::Quoted("it's", "\\"), "'it\\'s'");
    EXPECT_EQ(Formatter::Quoted(""), "''");
    std::vector<MyDataTableData::Population> data = MyDataTableData::Generate();
    ASSERT_EQ(data.size(), 15u);
    EXPECT_EQ(data[0].rank, 1);
    // The rank is a field of its own, not the position: index 10 holds rank 6 and index 14 rank
    // 10.
    EXPECT_EQ(data[10].rank, 6);
    EXPECT_EQ(data[14].rank, 10);
    EXPECT_EQ(data[3].city.front(), ' ');
}
