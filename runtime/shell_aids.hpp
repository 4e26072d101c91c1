// Small components of the application shell: log speakers, a category test,
// a panel switch, the build-preparation pass, a reader of shell-style
// variable files and developer components that exercise frame-stepped tasks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/language.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

// Offered by components that prepare themselves for a build (data blocks
// empty their tables in it).
class IPreBuild {
public:
    virtual ~IPreBuild() = default;
    virtual void OnBuild() = 0;
};

class Speaker : public Function {
public:
    std::string message;
    std::vector<std::string> list;
    void Trig() override;
    void truc(const std::string& text);
};

class HelloWorld : public Function {
public:
    std::string message;
    void Trig() override;
    void SayTruc();
};

class TestLanguage : public engine::Component {
public:
    engine::SystemLanguage LNG = engine::SystemLanguage::English;
    void Update() override;
};

class TestParallele : public Function {
public:
    bool go = false;
    int N = 10;
    void Update() override;
    void Trig() override;
    engine::Task PARA();
    engine::Task WAIT();
    engine::Task Fork();
};

class intro : public engine::Component {
public:
    template <class T>
    void GetObject() {}
};

// Reads KEY="value" lines of a shell-style file; the first definition of a key wins.
class BashReader {
public:
    std::map<std::string, std::string> output;

    explicit BashReader(const std::string& filename);
    void Read(const std::string& file);
    std::string GetValue(const std::string& key) const;
    const std::map<std::string, std::string>& GetOutput() const { return output; }
    // `output` as a dictionary value (a copy), as the registry hands it out.
    engine::Dict<std::string, std::string> OutputDictionary() const;
};

class Category : public Function {
public:
    std::vector<std::string> type;
    engine::Ref<engine::Node> cell;
    bool ans = false;
    void Trig() override;
    static bool LeftContainsRight(std::vector<std::string>* left, std::vector<std::string>& right);
    static bool Equals(std::vector<std::string>& a, std::vector<std::string>& b);
};

class BlockStore : public Function {
public:
    engine::Ref<engine::Node> panel;
    engine::Ref<engine::Node> Block;
    void Trig() override;
    void Close();
};

// Pauses the authoring editor's player; nothing in a built application.
class Breaker : public Function {
public:
    void Trig() override {}
};

class PreBuild : public Function {
public:
    void Trig() override;
};

}  // namespace Brelum
