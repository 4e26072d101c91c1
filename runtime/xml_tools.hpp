// XML aids of the shell: a walker that reports the nodes a reader of scene
// files would ignore, an attribute helper, and the fixer of the Android
// manifest used by the build.
#pragma once

#include <string>

struct _xmlTextReader;
struct _xmlDoc;
struct _xmlAttr;

namespace Brelum {

// Walks an XML file with a streaming reader and writes what it ignores to
// the platform's plain log.
class XMLparser {
public:
    // Reads the file and walks it; returns the running line counter (0 when
    // the file cannot be read, with an error logged).
    int Deserialize(const std::string& path);
    // Walks the nodes from the reader's next node: the first element's
    // attributes other than "name" and "UID" and the nodes that are neither
    // text, end of element nor white space are reported as ignored; further
    // elements are walked recursively as subtrees. The counter rises by one
    // at the first element and at each end of element and falls by one at
    // each text node; the result is its final value.
    int Parse(_xmlTextReader* reader, int n);

private:
    int walk(_xmlTextReader* reader, int n, bool atCurrent);
};

namespace Utilities {
class XmlExtension {
public:
    // Sets the attribute's value and returns the attribute.
    static _xmlAttr* WithValue(_xmlAttr* attribute, const std::string& value);
};
}  // namespace Utilities

namespace BuildPipeLine {

// The Android manifest of a build, loaded as an XML document. Load and save
// failures are raised to the caller (std::runtime_error).
class AndroidManifest {
public:
    static inline const std::string ANDROID_PREFIX = "android";
    static inline const std::string ANDROID_XMLNS = "http://schemas.android.com/apk/res/android";

    std::string path;

    explicit AndroidManifest(const std::string& path);
    ~AndroidManifest();
    AndroidManifest(const AndroidManifest&) = delete;
    AndroidManifest& operator=(const AndroidManifest&) = delete;

    static std::string GetBuildManifest(const std::string& basePath);
    // Writes the document back to `path`: UTF-8 without byte-order mark, indented.
    void Save();
    // Gives every component that carries an intent filter an explicit
    // "android:exported". Only the launcher entry (MAIN action with the
    // LAUNCHER category) is exported; every other component stays private
    // unless its author exported it, so no component is opened to other
    // applications by the build.
    void FixNotExportedNodeWithIntentFilter();

    _xmlDoc* document() const { return doc_; }

private:
    _xmlDoc* doc_ = nullptr;
};

}  // namespace BuildPipeLine
}  // namespace Brelum
