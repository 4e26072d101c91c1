// The file loader: reads a delimited text file, from the application's data
// folder or from the built-in text resources, into the file shape that the
// table blocks of blocks/table_operations.hpp read:
//   Rows   one list of fields per line, in file order, the header line first;
//   Cols   one list per column, each holding field i of every line that has one.
//
// The path is the data folder, `filepath` and `filename` joined. Both come
// from scene data or binders, so they are outside input: a name that is
// absolute or holds a ".." step is refused with an error naming it, and a path
// that resolves (through links) outside the data folder is refused too.
// A file that cannot be read gives an error and an empty table. Besides the
// two shapes, `text` keeps the text read, for a data table to take over.
//
// The loader also offers the three readers of the table text that the data
// table uses (Lines, GetHeaders, Words; blocks/table_text.hpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "blocks/table_rows.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

class FileLoader : public Function {
public:
    bool filesystem = false;
    std::string filepath;
    std::string filename;
    std::string sep = " ";
    engine::List<engine::List<std::string>> Rows;
    engine::List<engine::List<std::string>> Cols;
    int rows = 0;
    int columns = 0;
    // The text read, its lines joined by line feeds: what a data table reads
    // as its rawData when a binder carries it there.
    std::string text;

    void Trig() override { Read(); }
    void Read();
    void Init();
    void Write();
    // Every row to the plain log as one line, each field preceded by "|".
    static void LogRows(const engine::List<engine::List<std::string>>& rows);

    static std::vector<std::string> Lines(const std::string& text);
    static std::optional<std::vector<std::string>> GetHeaders(const std::vector<std::string>& lines);
    static RowsRef Words(const std::vector<std::string>& lines);

    // The path Read would open: the data folder, filepath and filename; none
    // (and `error`) when the two names try to leave the data folder.
    static std::optional<std::string> SafePath(const std::string& dataFolder, const std::string& filepath,
                                               const std::string& filename, std::string* error);
};

}  // namespace Brelum
