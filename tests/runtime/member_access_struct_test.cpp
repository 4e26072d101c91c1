// GetterSetter on a value that holds a structure: the member is read from,
// and written into, the structure inside that value.
#include "support.hpp"

#include "platform/types.hpp"
#include "runtime/transmitter.hpp"

using engine::Value;

namespace Brelum::StructFixture {

struct Label {
    int size = 0;
    std::string text;
};

ENGINE_TYPE(Label, engine::NoBase) { r.valueType().field("size", &Label::size).field("text", &Label::text); }

}  // namespace Brelum::StructFixture

namespace {

using Brelum::GetterSetter;
using Brelum::StructFixture::Label;

TEST(MemberAccessOnStructures, MembersAreReadAndWrittenInTheValuesOwnStructure) {
    // A structure is kept on the heap inside its value: a member read from a
    // copy that is gone would read freed memory.
    Value label = engine::ValueTraits<Label>::box(Label{12, std::string(64, 'x')});
    EXPECT_EQ(GetterSetter::get(label, "text"), Value(std::string(64, 'x')));
    EXPECT_EQ(GetterSetter::get(label, "size"), Value(12));

    GetterSetter::set(label, "size", Value(30));
    GetterSetter::set(label, "text", Value(std::string("written")));
    Label back;
    ASSERT_TRUE(engine::ValueTraits<Label>::unbox(label, back));
    EXPECT_EQ(back.size, 30);
    EXPECT_EQ(back.text, "written");
}

}  // namespace
