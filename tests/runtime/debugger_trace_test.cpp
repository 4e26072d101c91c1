// The trace-file operations of the log: comment lines and the node trace of
// an XML reader.
#include <gtest/gtest.h>

#include <libxml/xmlreader.h>

#include <sstream>
#include <string>
#include <vector>

#include "runtime/debugger.hpp"

using namespace Brelum;

namespace {
// getline yields no extra empty string after a final line break, so the number of strings equals
// the number of trace entries.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}
// Drops the position and timing columns, which vary between runs. The line must contain " | ".
std::string after(const std::string& line) { return line.substr(line.find(" | ") + 3); }
}  // namespace

// Each call writes one complete comment line to the given stream, and numbers are formatted like
// texts.
TEST(DebuggerTrace, CommentLine) {
    std::ostringstream w;
    Debugger::Log(w, "saved 3 cells");
    Debugger::Log(w, 42);
    EXPECT_EQ(w.str(), "<!--- saved 3 cells -->\n<!--- 42 -->\n");
}

TEST(DebuggerTrace, NodesOfAReader) {
    const std::string xml = "<Scene a=\"1\" b=\"two\"><Cell z=\"3\"/>text</Scene>";
    xmlTextReaderPtr r = xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), "t.xml", nullptr, 0);
    ASSERT_NE(r, nullptr);
    // Read before any trace call of this test. The step column is known to start at 0 only if the
    // clock was not yet running.
    const bool first = !Debugger::clock.isRunning();
    std::ostringstream w;
    std::vector<std::string> attrs;
    while (xmlTextReaderRead(r) == 1) {
        // The attributes are read first, and LogXML must still print the element's tag, so the
        // reader has to be left on the element.
        if (xmlTextReaderNodeType(r) == XML_READER_TYPE_ELEMENT) attrs.push_back(Debugger::LogXMLAttribute(r));
        Debugger::LogXML(w, r);
    }
    xmlFreeTextReader(r);
    const auto out = lines(w.str());
    // The four nodes are the Scene start, Cell, the text and the Scene end. The reader reports no
    // end node for an empty element.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(after(out[0]), "<Scene [0]=\"1\" [1]=\"two\">");
    EXPECT_EQ(after(out[1]), "<Cell/>");  // an empty element: no attributes
    EXPECT_EQ(after(out[2]), "text");
    EXPECT_EQ(after(out[3]), "</Scene>");
    EXPECT_EQ(attrs, (std::vector<std::string>{" [0]=\"1\" [1]=\"two\"", " [0]=\"3\""}));
    // "{step,6}{t0,6}:{reader,12} > {line,10},{pos,3} | ..."
    const std::string& l0 = out[0];
    // Two columns of six put the colon at 12; twelve more characters end at 24, so " > " starts at
    // 25.
    EXPECT_EQ(l0[12], ':');
    EXPECT_EQ(l0.substr(25, 3), " > ");
    EXPECT_EQ(l0.substr(28, 10), "         1");
    EXPECT_EQ(l0[38], ',');
    if (first) {
        EXPECT_EQ(l0.substr(0, 6), "     0");
    }
}

