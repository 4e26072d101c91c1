/*
 * Builds the text of log entries, stamps them with the frame number and hands them to the platform
 * log; it also writes trace lines for XML nodes to a stream. The logging templates call Separator
 * before they write, and its observer remembers the last frame seen. The XML trace keeps its clock
 * and last elapsed time in statics, so all readers share one timeline.
 */
#include "runtime/debugger.hpp"

#include <libxml/xmlreader.h>

#include <cstdio>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace Brelum {

Varevor::Observer Debugger::frame;
engine::Stopwatch Debugger::clock;
std::int64_t Debugger::t0 = 0;

bool Varevor::Observer::OnChange(const engine::Value& current) {
    if (!IsChanging(current)) return false;
    const engine::Value was = previous;
    previous = current;  // first, so that an observer of the log's own frame cannot recurse
    if (debug) Debugger::LogWarning("Observed value has changed", Cat("from ", was, " to ", current));
    return true;
}

bool Varevor::ObjectObserver::IsChanging(const engine::Value& current) const {
    // A reference to an engine object that has been destroyed.
    const bool gone = current.kind() == engine::Value::Kind::Object && current.asObject() == nullptr;
    // This test also records: OnChange stores the flag, so an object's destruction is reported
    // here once, and a further call in the same state falls through to the value comparison.
    if (isMissing.OnChange(engine::Value(gone))) return true;
    return Observer::IsChanging(current);
}

namespace {
// `s` right-aligned in `width` columns; a longer text is written whole.
std::string right(const std::string& s, size_t width) {
    std::string out;
    // The size is tested first because the unsigned subtraction would wrap to a huge count for a
    // longer text; "42" in 9 columns gets 7 blanks.
    if (s.size() < width) out.append(width - s.size(), ' ');
    out.append(s);
    return out;
}
// The frame number right-aligned in `width` columns; a longer number is written whole.
std::string padded(int frame, int width) {
    return right(std::to_string(frame), static_cast<size_t>(width));
}
// Callers pass a level of exactly seven characters, which keeps the second bar in one column
// whatever the level.
std::string entry(std::string_view level, std::string_view text) {
    std::string out = padded(Debugger::FrameNumber(), 9);
    out += " | ";
    out += level;
    out += " | ";
    out += text;
    return out;
}
}  // namespace


std::string Debugger::LogFormat(std::string_view text) { return entry("       ", text); }
std::string Debugger::LogWarningFormat(std::string_view text) { return entry("Warning", text); }
std::string Debugger::LogErrorFormat(std::string_view text) { return entry("Error  ", text); }
std::string Debugger::LogPlainFormat(std::string_view text) { return std::string(text) + "\n"; }
std::string Debugger::LogPlainFormat(std::string_view first, std::string_view second) {
    return std::string(first) + "\n" + std::string(second);
}

void Debugger::Separator() {
    const int f = FrameNumber();
    // OnChange has stored the new number when it returns true, so later entries of the same frame
    // stop here.
    if (!frame.OnChange(f)) return;
    Write("\n\n");
    // Uses Write directly, since the Log calls would come back into this method.
    Write(separator + "\n" + padded(f, 13));
}

void Debugger::Write(const std::string& e) { engine::Log::Info(e); }

namespace {
std::string right(long long v, size_t width) { return right(std::to_string(v), width); }
// libxml returns null where a node has no name or value; the copy stays valid after the reader
// moves on.
std::string xmlText(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }
}  // namespace

std::string Debugger::LogXMLAttribute(xmlTextReader* reader) {
    std::string out;
    if (!reader) return out;
    int i = 0;
    for (int more = xmlTextReaderMoveToFirstAttribute(reader); more == 1; more = xmlTextReaderMoveToNextAttribute(reader))
        out += " [" + std::to_string(i++) + "]=\"" + xmlText(xmlTextReaderConstValue(reader)) + "\"";
    // Returns to the owning element, so that the caller's next queries do not read its last
    // attribute.
    if (i > 0) xmlTextReaderMoveToElement(reader);
    return out;
}

// Writes "{step,6}{t0,6}:{reader,12} > {line,10},{pos,3} | {node}". A reader that
// reports neither a line nor a position gets the column header instead.
void Debugger::LogXML(std::ostream& writer, xmlTextReader* reader) {
    if (!reader) return;
    std::string node;
    switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT:
            node.push_back('<');
            node += xmlText(xmlTextReaderConstName(reader));
            // Name and emptiness are read before the attribute walk moves the reader.
            if (xmlTextReaderIsEmptyElement(reader) == 1)
                node.append("/>", 2);
            else
                node += LogXMLAttribute(reader) + ">";
            break;
        case XML_READER_TYPE_END_ELEMENT:
            node.push_back('<');
            node.push_back('/');
            node += xmlText(xmlTextReaderConstName(reader));
            node += ">";
            break;
        case XML_READER_TYPE_TEXT:
            node = xmlText(xmlTextReaderConstValue(reader));
            break;
        // Other node kinds still get a trace line, with an empty node text.
        default:
            break;
    }
    std::int64_t step = 0;
    // The first call starts the clock and shows step 0. Later, with t0 at 100 and 120 ms elapsed,
    // step is 20 and t0 becomes 120.
    if (!clock.isRunning()) {
        clock.Start();
    } else {
        const std::int64_t elapsed = clock.ElapsedMilliseconds();
        step = elapsed - t0;
        t0 = elapsed;
    }
    // The low 31 bits of the address tell readers apart and give at most ten digits, within the
    // twelve columns.
    const long long code = static_cast<long long>(reinterpret_cast<std::uintptr_t>(reader) & 0x7fffffff);
    const int line = xmlTextReaderGetParserLineNumber(reader);
    const int pos = xmlTextReaderGetParserColumnNumber(reader);
    if (line != 0 || pos != 0) {
        writer << right(step, 6) << right(t0, 6) << ":" << right(code, 12) << " > " << right(line, 10) << ","
               << right(pos, 3) << " | " << node << "\n";
    } else {
        // The node text is dropped here, yet t0 has already moved, so the next step counts from
        // this call.
        writer << right(step, 6) << "/" << right(t0, 6) << ":" << right("ReaderCode", 12) << " > "
               << right("LineNumber", 10) << "," << right("Pos", 3) << " | line\n";
        writer << std::string(30, '=') << "|" << std::string(44, '=') << "\n";
    }
}

}  // namespace Brelum
