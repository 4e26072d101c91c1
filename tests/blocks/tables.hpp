// Shared helpers of the table suites: a table's rows as plain texts, and a
// fixture with an engine that makes data tables and blocks on cells of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blocks/data_object.hpp"
#include "blocks/table_rows.hpp"
#include "platform/engine.hpp"
#include "platform/node.hpp"

namespace tables {

using Texts = std::vector<std::vector<std::string>>;

inline Texts RowsOf(const Brelum::RowsRef& rows) {
    Texts out;
    for (size_t i = 0; i < rows->size(); ++i) out.push_back((*rows)[i].fields());
    return out;
}

inline std::vector<std::pair<std::string, int>> HeadersOf(const Brelum::DataObject* d) {
    std::vector<std::pair<std::string, int>> out;
    for (const std::string& k : d->headers.Keys()) out.emplace_back(k, d->headers.Get(k, -1));
    return out;
}

class Fixture : public ::testing::Test {
protected:
    engine::Engine eng;
    // A data table on a cell of that name, read once from the text.
    Brelum::DataObject* Data(const std::string& name, const std::string& text) {
        auto* t = engine::Node::Create(name)->AddComponent<Brelum::DataObject>();
        t->rawData = text;
        t->Trig();
        return t;
    }
    template <class T>
    T* Block() {
        return engine::Node::Create("block")->AddComponent<T>();
    }
};

}  // namespace tables
