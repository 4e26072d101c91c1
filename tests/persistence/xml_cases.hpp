// Small registered types that exercise the XML scene file: every kind of
// member, links inside and outside the tree, statics, events, a getter that
// fails, plain objects that can form a cycle.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/component.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"

namespace XmlCases {

enum class Mood : std::int32_t { Calm = 0, Busy = 3 };

struct Link {  // a plain object that may point to another
    std::string label;
    std::shared_ptr<Link> next;
};

class Holder : public engine::Component {
public:
    int count = 0;
    float ratio = 0;
    double precise = 0;
    bool flag = false;
    std::string text;
    engine::Vector3 offset;
    Mood mood = Mood::Calm;
    engine::Ref<engine::Node> cell;             // a cell, inside or outside the tree
    engine::Ref<engine::Component> other;      // a component elsewhere
    engine::List<engine::Ref<engine::Node>> cells = engine::List<engine::Ref<engine::Node>>::Null();
    engine::List<std::string> words = engine::List<std::string>::Null();
    engine::List<int> numbers = engine::List<int>::Null();
    engine::List<engine::Vector3> points = engine::List<engine::Vector3>::Null();
    engine::Array<engine::Ref<engine::Node>> slots = engine::Array<engine::Ref<engine::Node>>::Null();
    engine::Dict<std::string, int> table = engine::Dict<std::string, int>::Null();
    std::shared_ptr<Link> link;
    static inline int shared = 7;
    std::string secret;  // registered as key material

    int hidden = 0;  // registered non-public
    int wide() const { return count * 2; }
    void setWide(int v) { count = v / 2; }
};

// A component whose one property cannot be read.
class Broken : public engine::Component {
public:
    bool fail = true;
    int value() const {
        if (fail) throw std::runtime_error("value cannot be read");
        return 1;
    }
    void setValue(int) {}
};

}  // namespace XmlCases
