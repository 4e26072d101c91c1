/*
 * Runs FileLoader on real files in a temporary folder and on texts registered as built-in
 * resources. The filesystem flag chooses between the two sources; filepath, filename and sep are
 * set before Trig, which fills Rows, Cols, text and the two counts. Failures are seen through the
 * log and through an empty table, so most tests capture the log around the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blocks/file_loader.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "platform/resources.hpp"
#include "platform/storage.hpp"

using namespace Brelum;
namespace fs = std::filesystem;

namespace {

// Copies the nested lists into plain vectors, which EXPECT_EQ can compare and print.
std::vector<std::vector<std::string>> Shape(const engine::List<engine::List<std::string>>& l) {
    std::vector<std::vector<std::string>> out;
    for (size_t i = 0; i < l.size(); ++i) out.push_back(l[i].ToVector());
    return out;
}

class FileLoading : public ::testing::Test {
protected:
    engine::Engine eng;
    // The process number in the name keeps test processes that run at the same time out of each
    // other's folder.
    fs::path root = fs::temp_directory_path() / ("brelum-fileloader-" + std::to_string(::getpid()));
    FileLoader* loader = nullptr;

    void SetUp() override {
        // Removes what an interrupted run with the same process number may have left.
        fs::remove_all(root);
        auto& storage = eng.service<engine::Storage>();
        // The root must be set before EnsureFolders, or the folders would be made somewhere else.
        storage.setRoot(root.string());
        ASSERT_TRUE(storage.EnsureFolders());
        fs::create_directories(root / "Data" / "tables");
        loader = engine::Node::Create("loader")->AddComponent<FileLoader>();
    }
    void TearDown() override { fs::remove_all(root); }
    // Binary mode keeps carriage returns and single bytes as given. The stream is a temporary, so
    // the file is written and closed before the next statement reads it.
    void Write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

}  // namespace

TEST_F(FileLoading, AFileOfTheDataFolderIsReadAsRowsAndColumns) {
    // The byte E9 alone is not valid UTF-8; it is expected to be read as é. Both kinds of line end
    // appear.
    Write(root / "Data" / "tables" / "t.txt", "a b c\r\n1 2 3\n4 5\r\n\ncaf\xE9 x\n");
    loader->filesystem = true;
    loader->filepath = "tables";
    loader->filename = "t.txt";
    loader->Trig();
    // The empty line counts as a row with one empty field, while the line feed at the end of the
    // file adds no row.
    EXPECT_EQ(loader->rows, 5);
    EXPECT_EQ(loader->columns, 3);
    EXPECT_EQ(Shape(loader->Rows), (std::vector<std::vector<std::string>>{
                                       {"a", "b", "c"}, {"1", "2", "3"}, {"4", "5"}, {""}, {"café", "x"}}));
    // A short row adds nothing to the columns it lacks, so the later values move up: x is the
    // fourth entry of the second column but comes from the fifth row.
    EXPECT_EQ(Shape(loader->Cols), (std::vector<std::vector<std::string>>{
                                       {"a", "1", "4", "", "café"}, {"b", "2", "5", "x"}, {"c", "3"}}));
    EXPECT_EQ(loader->text, "a b c\n1 2 3\n4 5\n\ncafé x");  // the lines as read, for a data table
    engine::LogCapture log;
    loader->Write();
    EXPECT_TRUE(log.contains("|a|b|c"));
    EXPECT_TRUE(log.contains("|4|5"));

    // Another separator; every run starts afresh.
    Write(root / "Data" / "tables" / "t.txt", "a;;b\n");
    // Two separators in a row enclose an empty field and are not merged, so a;;b has three
    // columns.
    loader->sep = ";";
    loader->Trig();
    EXPECT_EQ(Shape(loader->Rows), (std::vector<std::vector<std::string>>{{"a", "", "b"}}));
    EXPECT_EQ(loader->columns, 3);
    // An empty file name leaves the loader empty without a message.
    loader->filename = "";
    // The capture still holds the output of Write, which would spoil the check for an empty log.
    log.clear();
    loader->Trig();
    EXPECT_EQ(loader->rows, 0);
    EXPECT_TRUE(loader->Rows.empty());
    EXPECT_EQ(loader->text, "");
    EXPECT_EQ(log.text(), "");
}

TEST_F(FileLoading, BuiltInResourcesAreFoundByNameWithoutExtension) {
    eng.service<engine::Resources>().AddText("prices", "x y\n1 2\\\n3\n");
    // The folder name plays no part in finding a resource, and the extension of the file name is
    // cut off before the lookup.
    loader->filepath = "any";
    loader->filename = "prices.csv";
    loader->Trig();
    // The line feed at the end gives a last row with one empty field here, unlike in a file of the
    // data folder. The backslash joins the second and third lines into one row.
    EXPECT_EQ(loader->rows, 3);
    EXPECT_EQ(Shape(loader->Rows), (std::vector<std::vector<std::string>>{{"x", "y"}, {"1", "2\\\n3"}, {""}}));

    engine::LogCapture log;
    loader->filename = "missing.txt";
    loader->Trig();
    EXPECT_TRUE(log.contains("Resources missing not found !"));
    // The three rows of the earlier run must be gone after the failed lookup.
    EXPECT_EQ(loader->rows, 0);
}

// The two names come from the scene: neither may lead out of the data folder.
TEST_F(FileLoading, PathsThatLeaveTheDataFolderAreRefused) {
    Write(root / "secret.txt", "password 1234\n");
    Write(root / "Data" / "ok.txt", "fine\n");
    fs::create_symlink(root, root / "Data" / "tables" / "up");
    // The last member is the text that the error must contain: the name that was refused, or for
    // the link the reason.
    struct Case {
        std::string filepath, filename, named;
    } cases[] = {
        {"", "../secret.txt", "../secret.txt"},
        {"..", "secret.txt", ".."},
        {"tables/../..", "secret.txt", "tables/../.."},
        {(root).string(), "secret.txt", root.string()},
        {"", (root / "secret.txt").string(), (root / "secret.txt").string()},
        {"tables/up", "secret.txt", "outside the data folder"},
    };
    loader->filesystem = true;
    for (const Case& c : cases) {
        engine::LogCapture log;
        loader->filepath = c.filepath;
        loader->filename = c.filename;
        loader->Trig();
        EXPECT_EQ(loader->rows, 0) << c.filepath << " " << c.filename;
        EXPECT_TRUE(loader->Rows.empty());
        EXPECT_TRUE(log.contains("| Error   | FileLoader refuses the path")) << c.filepath << " " << c.filename;
        EXPECT_TRUE(log.contains(c.named)) << log.text();
        // The number is part of the file outside the folder, so none of its content may show up in
        // the log.
        EXPECT_FALSE(log.contains("1234"));
    }
    // Inside the folder, "." steps and sub-folders are fine.
    loader->filepath = ".";
    loader->filename = "ok.txt";
    loader->Trig();
    // The one row also shows that a refusal does not stop the loader from reading the next file.
    EXPECT_EQ(loader->rows, 1);
}

TEST_F(FileLoading, AFileThatCannotBeReadGivesAnErrorAndAnEmptyTable) {
    loader->filesystem = true;
    loader->filepath = "tables";
    for (const char* name : {"nothing.txt", ""}) {
        loader->filename = name;
        engine::LogCapture log;
        loader->Trig();
        EXPECT_EQ(loader->rows, 0);
        EXPECT_EQ(loader->columns, 0);
        // The message is demanded only for the missing file; with an empty name just the empty
        // table is checked.
        if (*name) {
            EXPECT_TRUE(log.contains("FileLoader cannot read the file")) << log.text();
        }
    }
    // A folder in place of a file.
    fs::create_directories(root / "Data" / "tables" / "dir.txt");
    loader->filename = "dir.txt";
    engine::LogCapture log;
    loader->Trig();
    EXPECT_TRUE(log.contains("FileLoader cannot read the file"));
    EXPECT_EQ(loader->rows, 0);
}
