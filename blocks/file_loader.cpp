// The file loader.
#include "blocks/file_loader.hpp"

#include <filesystem>

#include "blocks/table_text.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "platform/storage.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace fs = std::filesystem;

namespace Brelum {

// Loads a delimited text from disk or from the built-in resources and lays it out by row and by
// column. Read drives the work: it resets the results through Init, has SafePath check the joined
// path, obtains the lines from one of the two sources, then fills `text`, `Rows`, `Cols` and the
// counts from those same lines. The reset comes first, so a read that stops early leaves an empty
// table instead of the previous one. The table text readers just forward to TableText.
std::vector<std::string> FileLoader::Lines(const std::string& text) { return TableText::Lines(text); }

std::optional<std::vector<std::string>> FileLoader::GetHeaders(const std::vector<std::string>& lines) {
    return TableText::GetHeaders(lines);
}

RowsRef FileLoader::Words(const std::vector<std::string>& lines) { return TableText::Words(lines); }

void FileLoader::Init() {
    rows = 0;
    columns = 0;
    text.clear();
    Rows = engine::List<engine::List<std::string>>();
    Cols = engine::List<engine::List<std::string>>();
}

namespace {

// A name given by the scene that must stay inside the folder it is joined to.
bool Confined(const std::string& name) {
    fs::path p(name);
    if (p.is_absolute() || (!name.empty() && name[0] == '/')) return false;
    for (const fs::path& step : p)
        if (step == "..") return false;
    return true;
}

// Compares step by step, since a plain text prefix would accept "/data/apple" as lying inside
// "/data/app". A path equal to the folder counts as inside.
bool Inside(const fs::path& folder, const fs::path& path) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *f != *p) return false;
    }
    return true;
}

// Splits at every occurrence of `sep`; an empty separator keeps the line whole.
std::vector<std::string> SplitAt(const std::string& line, const std::string& sep) {
    std::vector<std::string> out;
    if (sep.empty()) {
        out.push_back(line);
        return out;
    }
    size_t pos = 0;
    for (;;) {
        size_t at = line.find(sep, pos);
        out.push_back(line.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
        if (at == std::string::npos) break;
        pos = at + sep.size();
    }
    return out;
}

}  // namespace

// Checks the names as text first, then compares resolved locations. `error` may be null. The
// returned path is the plain joined text, not the resolved form.
std::optional<std::string> FileLoader::SafePath(const std::string& dataFolder, const std::string& filepath,
                                                const std::string& filename, std::string* error) {
    for (const std::string* name : {&filepath, &filename})
        if (!Confined(*name)) {
            if (error) *error = "FileLoader refuses the path " + *name + ": it must stay inside the data folder";
            return std::nullopt;
        }
    std::string path = dataFolder + "/" + filepath + "/" + filename;
    // Links inside the folder may still point out of it.
    std::error_code ec;
    // weakly_canonical accepts a path whose last steps do not exist, so a missing file gets this
    // far and is reported by Read as unreadable.
    fs::path folder = fs::weakly_canonical(dataFolder, ec);
    fs::path target = fs::weakly_canonical(path, ec);
    if (!ec && !Inside(folder, target)) {
        if (error) *error = "FileLoader refuses the path " + path + ": it leads outside the data folder";
        return std::nullopt;
    }
    return path;
}

void FileLoader::Read() {
    Init();
    if (filename.empty()) return;
    engine::Engine* eng = engine::Engine::current();
    // Stands in when no engine is current; it is declared before the reference so that it outlives
    // it.
    engine::Storage fallback;
    const engine::Storage& storage = eng ? eng->service<engine::Storage>() : fallback;
    if (debug) {
        engine::Log::Info("Application Datapath = " + storage.dataPath());
        engine::Log::Info("Persistent  Datapath = " + storage.persistentDataPath());
    }
    std::string error;
    std::optional<std::string> path = SafePath(storage.dataPath(), filepath, filename, &error);
    if (!path) {
        Debugger::LogError(error, node());
        return;
    }
    fs::path p(*path);
    std::string folder = p.parent_path().string();
    // The resource lookup uses this stem alone: "items.csv" is looked up as "items", and neither
    // `filepath` nor the extension plays a part.
    std::string resource = p.stem().string();
    std::string extension = p.extension().string();
    if (debug)
        engine::Log::Info(Cat(*path, " = ", folder, "/", resource, " ", extension, " ? ", engine::Storage::Exists(*path)));

    std::vector<std::string> lines;
    if (filesystem) {
        std::optional<std::vector<std::string>> read;
        // A missing file and a failed read both leave `read` empty and so share one error.
        if (engine::Storage::Exists(*path)) read = engine::Storage::ReadAllLines(*path, engine::TextEncoding::Latin1);
        if (!read) {
            Debugger::LogError(Cat("FileLoader cannot read the file ", *path), node());
            return;
        }
        lines = std::move(*read);
    } else {
        engine::Resources* res = engine::Resources::current();
        // This local `text` hides the member of the same name, which stays empty if the resource
        // is not found. Having no current Resources is treated like a missing resource.
        std::optional<std::string> text = res ? res->LoadText(resource) : std::nullopt;
        if (!text) {
            engine::Log::Warning("Resources " + resource + " not found !");
            return;
        }
        lines = Lines(*text);
    }
    rows = static_cast<int>(lines.size());
    if (lines.empty()) return;
    // Line feeds go between lines only, so the lines "a b" and "c" give "a b\nc" with no trailing
    // line feed.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text.push_back('\n');
        text.append(lines[i]);
    }
    // Lines may differ in length. With a space as `sep`, "a b" then "c d e" gives `columns` 3 and
    // `Cols` of [a, c], [b, d] and [e]. The position within a column is therefore not a row number
    // once a shorter line has come before.
    for (const std::string& line : lines) {
        std::vector<std::string> fields = SplitAt(line, sep);
        columns = std::max(columns, static_cast<int>(fields.size()));
        engine::List<std::string> row;
        for (size_t i = 0; i < fields.size(); ++i) {
            row.Add(fields[i]);
            // Fields are visited from index 0 up, so adding one column at a time is enough for
            // `Cols[i]` to exist on the next line.
            if (i >= Cols.size()) Cols.Add(engine::List<std::string>());
            Cols[i].Add(fields[i]);
        }
        Rows.Add(row);
    }
}

void FileLoader::LogRows(const engine::List<engine::List<std::string>>& all) {
    for (size_t i = 0; i < all.size(); ++i) {
        engine::List<std::string> row = all[i];
        std::string line;
        for (size_t j = 0; j < row.size(); ++j) {
            line.push_back('|');
            line.append(row[j]);
        }
        engine::Log::Info(line);
    }
}

// Writes to the log, not to a file; a row of "a" and "b" appears as "|a|b".
void FileLoader::Write() { LogRows(Rows); }

ENGINE_TYPE(FileLoader, Function) {
    r.field("filesystem", &FileLoader::filesystem)
        .field("filepath", &FileLoader::filepath)
        .field("filename", &FileLoader::filename)
        .field("sep", &FileLoader::sep)
        .field("Rows", &FileLoader::Rows)
        .field("Cols", &FileLoader::Cols)
        .field("rows", &FileLoader::rows)
        .field("columns", &FileLoader::columns)
        .field("text", &FileLoader::text)
        .method("Trig", &FileLoader::Trig)
        .method("Read", &FileLoader::Read)
        .method("Init", &FileLoader::Init)
        .method("Write", &FileLoader::Write)
        .method("Lines", &FileLoader::Lines)
        .method("Words", &FileLoader::Words);
}

}  // namespace Brelum
