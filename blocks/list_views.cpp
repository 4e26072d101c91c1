// Items and list views.
#include "blocks/list_views.hpp"

#include <algorithm>

#include "blocks/table_text.hpp"
#include "connectors/br_object.hpp"
#include "persistence/formatter.hpp"
#include "platform/log.hpp"
#include "presentation/translator.hpp"
#include "runtime/ability.hpp"
#include "runtime/content.hpp"
#include "runtime/converter.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

// ---------------- Item ----------------

Item::Item(engine::Node* cell, int index) : Tile(cell), index(index) {
    // A tile built without a cell gets an empty reference, since a component lookup needs a node.
    brobject = cell ? engine::Ref<BrObject>(cell->GetComponent<BrObject>()) : engine::Ref<BrObject>();
    // Tiles without a record collect their text inputs at once, because SetDataDeprecated writes
    // only to what is already in `fields`.
    if (!brobject.get()) GetDataDeprecated();
}

engine::Component* Item::GetTextComponent(engine::InputField* control) {
    if (!control) return nullptr;
    if (Translator* t = control->GetComponent<Translator>()) return t;
    return control;
}

void Item::SetTextComponent(engine::Component* component, const std::string& text) {
    // dynamic_cast of a null pointer gives null, so a null component, like one of another type,
    // passes both tests and nothing is written.
    if (auto* field = dynamic_cast<engine::InputField*>(component))
        field->setText(text);
    else if (auto* t = dynamic_cast<Translator*>(component))
        t->ID = text;
}

// Fills the tile from row `dataIndex` of the table. Fields are matched to columns by name through
// the header, so column order in the table does not matter. When a check fails the tile keeps what
// it showed before, with a message only if `debug` is on.
void Item::SetData(DataObject* table) {
    engine::Node* c = cell.get();
    BrObject* record = brobject.get();
    if (!record) {
        if (debug) Debugger::LogWarning("This tile has no BrObject associated with", c);
        SetDataDeprecated(table);
        return;
    }
    if (!table) {
        if (debug) Debugger::LogWarning("null DataObject", c);
        return;
    }
    // A table without rows counts as 0. Every `dataIndex` then fails one of the two range checks
    // below, so `words` is never null where the row is read.
    int count = table->words ? table->words->Count() : 0;
    // `dataIndex` is 1-based, so being equal to the count is valid: with 5 rows, 5 passes and
    // reads position 4, while 6 is refused.
    if (count < dataIndex) {
        if (debug) Debugger::LogWarning("Out of range index in DataObject", Cat(dataIndex, " > ", count), c);
        return;
    }
    // Zero and negative values pass the check above, and the subtraction and cast to size_t would
    // turn them into a huge position.
    if (dataIndex <= 0) {
        if (debug) Debugger::LogWarning("Out of range index in DataObject", Cat(dataIndex, " is negative or zero"), c);
        return;
    }
    Row row = (*table->words)[static_cast<size_t>(dataIndex - 1)];
    std::shared_ptr<DynamicObject> rec = record->DynamicObject;
    for (const std::shared_ptr<DynamicObject>& f : rec->GetFields()) {
        if (f->IsRefType()) continue;  // a nested record, not a plain value
        // The "#" field takes the tile's own `index`, not `dataIndex`. It is tested before the
        // header lookup, so a table column named "#" is not read here.
        if (f->name == INDEX) {
            f->value = engine::Value(std::to_string(index));
        } else if (int col = table->ColumnIndex(f->name); col >= 0) {
            // A field whose name is not in the header skips this and keeps its earlier value.
            f->value = engine::Value(row.at(static_cast<size_t>(col)));
        } else if (debug) {
            Debugger::LogWarning(Cat(" column ", Formatter::Quoted(f->name, "'"), " not found in databObject Header"), 0, c);
        }
    }
    // The record's source becomes a list of just this one object. Trig comes last, once the field
    // values and the source are both in place.
    engine::List<std::shared_ptr<DynamicObject>> source;
    source.Add(rec);
    record->source = source;
    record->Trig();
}

void Item::GetDataDeprecated() {
    // Cleared before the null check, so a repeated call does not add the same inputs twice and a
    // tile without a cell ends with no fields.
    fields.clear();
    engine::Node* c = cell.get();
    if (!c) return;
    for (engine::InputField* control : c->GetComponentsInChildren<engine::InputField>(false)) {
        engine::Node* at = control->node();
        bool inRecord = false;
        // The walk starts at the input's own node and goes up through every parent, so a BrObject
        // at any level above also excludes the input.
        for (engine::Node* p = at; p && !inRecord; p = p->parent()) inRecord = p->GetComponent<BrObject>() != nullptr;
        if (inRecord) continue;
        if (Varevor::Ability_::Is(at, "Filter Not Respawnable")) continue;
        auto* content = at->GetComponent<Content>();
        // The Content value is the key later looked up in the table header, so an input without
        // one cannot be matched to a column.
        if (!content || content->_value.empty()) continue;
        // Inputs that share a key are appended to the same entry, so one column can feed several
        // of them. The trigger reference may be empty.
        fields[content->_value].emplace_back(engine::Ref<engine::Component>(GetTextComponent(control)),
                                             engine::Ref<Trigger>(at->GetComponent<Trigger>()));
    }
}

// Counterpart of SetData for tiles without a record, working on the inputs gathered by
// GetDataDeprecated. A key without a column, or a row out of range, leaves its inputs as they are.
void Item::SetDataDeprecated(DataObject* table) {
    if (fields.empty()) return;
    for (auto& [key, pairs] : fields) {
        if (debug) Debugger::Log("field " + key, cell.get());
        if (!table || !table->words) continue;
        int col = table->ColumnIndex(key);
        if (col < 0 || table->words->Count() < dataIndex) continue;
        if (dataIndex <= 0) {
            // No row to read: report it and go on with the next key.
            if (debug) Debugger::Log(Cat("item ", dataIndex, " col ", col), cell.get());
            continue;
        }
        Row row = (*table->words)[static_cast<size_t>(dataIndex - 1)];
        std::string_view v;
        // A row can be shorter than the header. When it has no field at this column, the old text
        // stays and no trigger runs.
        if (!row.field(static_cast<size_t>(col), v)) continue;
        // The view is copied into a string of its own, so the text does not depend on the row's
        // storage while the triggers below run.
        std::string text(v);
        for (auto& [component, trigger] : pairs) {
            // The text is set before the trigger of the same input runs, so that trigger finds the
            // new value.
            SetTextComponent(component.get(), text);
            if (Trigger* t = trigger.get()) t->Trig();
        }
    }
}

// ---------------- MyDataTable ----------------

std::vector<std::string> MyDataTable::SplitCols(const std::string& line) const {
    std::vector<std::string> out;
    // Cuts the line at the nearest separator of any kind, again and again. With "|" and ";",
    // "a|b;c" gives a, b, c. Neighbouring separators keep an empty field between them, a trailing
    // one adds an empty last field, and an empty line gives one empty field.
    size_t pos = 0;
    for (;;) {
        size_t best = std::string::npos, len = 0;
        for (const std::string& sep : ColSeps) {
            // An empty separator would match at `pos` with length 0, so `pos` would never advance
            // and the loop would not end.
            if (sep.empty()) continue;
            size_t at = line.find(sep, pos);
            // npos is the largest size_t, so a separator that is not found never wins. On a tie
            // the one listed first in `ColSeps` stays.
            if (at < best) {
                best = at;
                len = sep.size();
            }
        }
        out.push_back(line.substr(pos, best == std::string::npos ? std::string::npos : best - pos));
        if (best == std::string::npos) break;
        pos = best + len;
    }
    return out;
}

// Brings either source to the same form, a header line followed by row lines, so that drawing
// needs to know only `lines`.
void MyDataTable::Trig() {
    if (DataObject* d = dataObject.get()) {
        const std::string sep = ColSeps.empty() ? std::string("|") : ColSeps.front();
        lines.clear();
        std::vector<std::string> header = d->HeaderLine();
        std::string line;
        // The separator goes before every field except the first: three names become "a|b|c" with
        // no trailing separator.
        for (size_t i = 0; i < header.size(); ++i) line += (i ? sep : std::string()) + header[i];
        lines.push_back(line);
        if (d->words)
            for (size_t r = 0; r < d->words->size(); ++r) {
                std::vector<std::string> f = (*d->words)[r].fields();
                line.clear();
                for (size_t i = 0; i < f.size(); ++i) line += (i ? sep : std::string()) + f[i];
                lines.push_back(line);
            }
    } else {
        lines = TableText::Lines(raw);
    }
    DrawTable();
}

void MyDataTable::DrawTable() {
    engine::TableWidget* w = table.get();
    if (!w) {
        Debugger::LogError("MyDataTable has no table widget", node());
        return;
    }
    // The old body and rows are removed before the reset, so a redraw does not add to the previous
    // rows.
    if (engine::Node* body = w->body()) {
        engine::Object::DestroyImmediate(body);
        w->rows.clear();
    }
    w->ResetTable();
    // Columns must exist before the OnHeaderClick call further down, which takes the first of
    // them.
    GetHeaders(lines);
    // The callbacks capture `this`, so the widget must not call them once this component is gone.
    w->Initialize([this](const engine::TableWidget::Row* r, const engine::TableWidget::Column* c) { OnTableSelectedWithCol(r, c); },
                  {}, false, [this](engine::TableWidget::Column* c) { OnHeaderClick(c); });
    w->SetChangeCallback([this](const engine::TableWidget::Row* r, const engine::TableWidget::Column* c,
                                const std::string& o, const std::string& n) { OnInputFieldChange(r, c, o, n); });
    // Acts as a click on the first column: it marks that header and, through GetData, loads the
    // rows before rendering starts. With no columns it passes null, and the rows are still loaded.
    OnHeaderClick(w->columns.empty() ? nullptr : &w->columns.front());
    w->StartRenderEngine();
}

void MyDataTable::GetHeaders(const std::vector<std::string>& ls) {
    engine::TableWidget* w = table.get();
    if (!w) return;
    for (size_t i = 0; i < ls.size(); ++i) {
        // Leading empty lines are passed over; the first line with text supplies the column names.
        if (ls[i].empty()) continue;
        if (debug) Debugger::Log(Cat("Header are taken from row ", i), node());
        std::vector<std::string> names = SplitCols(ls[i]);
        for (size_t j = 0; j < names.size(); ++j) {
            w->AddTextColumn(names[j]);
            if (debug) Debugger::Log(Cat("headers[", j, "] = ", names[j]), node());
        }
        return;
    }
    if (debug) Debugger::LogWarning("The header line is empty", node());
}

void MyDataTable::OnHeaderClick(engine::TableWidget::Column* column) {
    engine::TableWidget* w = table.get();
    if (!w) return;
    for (engine::TableWidget::Column& c : w->columns) {
        // Columns are compared by address, so the argument must point into the widget's own
        // `columns`. The clicked column goes from no icon to UP, then alternates between DOWN and
        // UP; the others lose theirs.
        if (&c == column)
            c.headerIcon = c.headerIcon == "UP" ? "DOWN" : "UP";
        else
            c.headerIcon.clear();
    }
    GetData(lines);
    if (w->rendering()) w->StartRenderEngine();  // a click on a shown table shows the new rows
}

void MyDataTable::GetData(const std::vector<std::string>& ls) {
    engine::TableWidget* w = table.get();
    if (!w) return;
    // Rows are rebuilt from `lines` on each call, so the old ones are dropped first.
    w->ClearData();
    for (size_t i = 1; i < ls.size(); ++i) {
        if (ls[i].empty()) {
            if (debug) Debugger::LogWarning(Cat("Unexpected empty row at index ", i), node());
            continue;
        }
        engine::TableWidget::Row row;
        row.id = std::to_string(i);
        std::vector<std::string> words = SplitCols(ls[i]);
        for (size_t j = 0; j < words.size(); ++j) {
            if (debug) Debugger::Log(Cat("words[", j, "] = ", words[j]), node());
            row.elements.push_back(words[j]);
        }
        w->AddRow(std::move(row));
    }
}

void MyDataTable::OnTableSelectedWithCol(const engine::TableWidget::Row* row, const engine::TableWidget::Column* column) {
    if (!row) return;
    // Stays "N/A" when the column is null or its address is not among the widget's columns.
    std::string number = "N/A";
    if (engine::TableWidget* w = table.get(); w && column)
        for (size_t i = 0; i < w->columns.size(); ++i)
            if (&w->columns[i] == column) number = std::to_string(i);
    engine::Log::Info("You Clicked: " + row->id + " Column: " + number);
}

void MyDataTable::OnInputFieldChange(const engine::TableWidget::Row*, const engine::TableWidget::Column*,
                                     const std::string& oldText, const std::string& newText) {
    engine::Log::Info("Change from " + oldText + " to " + newText);
}

void MyDataTable::MoveSelection() {
    if (engine::TableWidget* w = table.get(); w && w->hasSelection()) w->MoveSelectionDown();
}

// ---------------- MyDataTableData ----------------

std::vector<MyDataTableData::Population> MyDataTableData::Generate() {
    std::vector<Population> top = {
        {" Tokyo", " Japan", 1, 37400068, 6158, 8231, ""},
        {" Delhi", " India", 2, 28514000, 11312, 2240, ""},
        {" Shanghai", " China", 3, 25582000, 3922, 6341, ""},
        {" Sao Paulo", " Brazil", 4, 21650000, 2698, 7947, ""},
        {" Mexico City", " Mexico", 5, 21581000, 2808, 7866, ""},
        {" Cairo", " Egypt", 6, 20076000, 11589, 1761, ""},
        {" Mumbai", " India", 7, 19980000, 32303, 603, ""},
        {" Beijing", " China", 8, 19618000, 4775, 4144, ""},
        {" Dhaka", " Bangladesh", 9, 19578000, 47653, 306, ""},
        {" Osaka", " Japan", 10, 19281000, 4845, 3980, ""},
    };
    std::vector<Population> out = top;
    // Repeats the entries from position 5 on, Cairo to Osaka, giving 15 in all. Ranks 6 to 10
    // therefore occur twice and cannot serve as a unique key. Copying from `top` matters, as a
    // vector may not insert a range of itself.
    out.insert(out.end(), top.begin() + 5, top.end());
    return out;
}

// ---------------- AroundMe ----------------

std::string AroundMe::ComputeField(const Row& row, const std::string&) const {
    // The column positions come from the fields that Trig sets. The lower bound of 0 keeps an
    // unset -1 from becoming a huge size_t.
    std::optional<float> lat = RowTest::LooseFloat(row.at(static_cast<size_t>(std::max(latitudeIndex, 0))));
    std::optional<float> lon = RowTest::LooseFloat(row.at(static_cast<size_t>(std::max(longitudeIndex, 0))));
    // A coordinate that does not parse gives an empty text, which differs from "0" for a row at
    // the place itself.
    if (!lat || !lon) return "";
    // `myLocation` is built from `latitude` and `longitude` in OnEnable, so later changes to those
    // two do not reach this distance by themselves.
    double metres = GPS::Distance(GPS::Location(*lat, *lon), myLocation);
    // Halves go to the even neighbour: 2.5 metres gives 2 and 3.5 gives 4.
    return Text(static_cast<long long>(Converter::RoundHalfEven(metres)));
}

// Computes the distance for every row and puts the result in one column of the same table, keeping
// the number and order of rows.
void AroundMe::Trig() {
    DataObject* d = dataObject.get();
    if (!d) return;
    if (debug) d->Dump();
    // Both positions are kept in members because ComputeField reads them for each row, so they
    // must be set before the loop.
    latitudeIndex = d->ColumnIndex(latitudeHeader);
    longitudeIndex = d->ColumnIndex(longitudeHeader);
    if (latitudeIndex < 0 || longitudeIndex < 0) {
        if (debug) Debugger::LogError("No header for latitude and longitude", node());
        return;
    }
    // An existing distance column is used again, so repeated runs update it and do not add
    // another.
    int col = d->ColumnIndex(distanceHeader);
    if (col < 0) {
        // Columns count from 0, so the header count is the next free position: three headers put
        // the distance at 3.
        col = d->headers.Count();
        d->headers.Set(distanceHeader, col);
    }
    if (!d->words) d->words = NewRows();
    RowsRef out = NewRows();
    for (size_t i = 0; i < d->words->size(); ++i) {
        if (debug) Debugger::Log(Cat("Row ", i + 1), node());
        Row row = (*d->words)[i];
        std::string field = ComputeField(row);
        size_t n = row.size();
        // With the distance at column 3, a row of four fields is updated in place, while one of
        // three has no such field and takes the path below.
        if (n > static_cast<size_t>(col) && row.store()->SetField(row.id(), static_cast<size_t>(col), field)) {
            out->push_back(row);  // changed in place, for every table that holds the row
            continue;
        }
        // A new row with the distance at its column. A row too short to reach
        // the column is first filled with empty fields: nothing is written past it.
        std::vector<std::string> fields = row.fields();
        // With the distance at column 3, a row of two fields is widened to three, and the insert
        // then makes it four with the distance last.
        if (fields.size() < static_cast<size_t>(col)) fields.resize(static_cast<size_t>(col));
        fields.insert(fields.begin() + col, field);
        out->Add(fields);
    }
    // Swapped in only after the loop, which still reads the old rows through `d->words`.
    d->words = out;
    if (debug) d->Dump();
}

void AroundMe::Around() {
    // A `distance` text that does not parse counts as 0.
    aroundMe = Converter::Around(Converter::ParseDouble(distance).value_or(0.0));
}

// ---------------- registration ----------------

ENGINE_TYPE(Item, Tile) {
    // The map `fields` is not registered, as GetDataDeprecated builds it from the tile's cell.
    r.constant("INDEX", Item::INDEX)
        .field("index", &Item::index)
        .field("dataIndex", &Item::dataIndex)
        .field("groupIndex", &Item::groupIndex)
        .field("brobject", &Item::brobject)
        .method("SetData", &Item::SetData)
        .method("GetDataDeprecated", &Item::GetDataDeprecated)
        .method("SetDataDeprecated", &Item::SetDataDeprecated);
}
ENGINE_TYPE(MyDataTable, Function) {
    // The click and change handlers are not registered by name; the widget reaches them through
    // the callbacks set in DrawTable.
    r.field("table", &MyDataTable::table)
        .field("iconUp", &MyDataTable::iconUp)
        .field("iconDown", &MyDataTable::iconDown)
        .field("raw", &MyDataTable::raw)
        .field("RowSeps", &MyDataTable::RowSeps)
        .field("ColSeps", &MyDataTable::ColSeps)
        .field("lines", &MyDataTable::lines)
        .field("dataObject", &MyDataTable::dataObject)
        .method("Trig", &MyDataTable::Trig)
        .method("DrawTable", &MyDataTable::DrawTable)
        .method("GetHeaders", &MyDataTable::GetHeaders)
        .method("GetData", &MyDataTable::GetData)
        .method("MoveSelection", &MyDataTable::MoveSelection);
}
ENGINE_TYPE(MyDataTableData::Population, engine::NoBase) {
    r.valueType()
        .field("city", &MyDataTableData::Population::city)
        .field("country", &MyDataTableData::Population::country)
        .field("rank", &MyDataTableData::Population::rank)
        .field("population", &MyDataTableData::Population::population)
        .field("density", &MyDataTableData::Population::density)
        .field("sqkm", &MyDataTableData::Population::sqkm)
        .field("extraText", &MyDataTableData::Population::extraText);
}
ENGINE_TYPE(MyDataTableData, engine::NoBase) { r.method("Generate", &MyDataTableData::Generate); }
ENGINE_TYPE(AroundMe, Function) {
    // `latitudeIndex` and `longitudeIndex` are registered too, but each Trig that has a data table
    // overwrites them from the header names.
    r.field("dataObject", &AroundMe::dataObject)
        .field("myLocation", &AroundMe::myLocation)
        .field("latitude", &AroundMe::latitude)
        .field("longitude", &AroundMe::longitude)
        .field("latitudeHeader", &AroundMe::latitudeHeader)
        .field("longitudeHeader", &AroundMe::longitudeHeader)
        .field("distanceHeader", &AroundMe::distanceHeader)
        .field("latitudeIndex", &AroundMe::latitudeIndex)
        .field("longitudeIndex", &AroundMe::longitudeIndex)
        .field("distance", &AroundMe::distance)
        .field("aroundMe", &AroundMe::aroundMe)
        .method("Trig", &AroundMe::Trig)
        .method("Around", &AroundMe::Around);
}

}  // namespace Brelum
