// Which members of a component or nested value object a binary snapshot
// stores, and the accessors through which the snapshot writer reads and the
// snapshot reader assigns them.
//
// `Custom::GetMembers(type)` gives the base list by exact type (the
// transform's three local members; the rectangular transform's seven; the
// bounds' centre and extents; else the public instance fields, then the public
// instance properties, in registry order), then eight adjustments by kind
// (line renderers, cameras, canvases, renderers and colliders, the text
// components, screen text, input fields, mesh filters) and "enabled" when the
// type has it. `Common::IsValidMember` keeps readable-and-writable properties
// and drops obsolete members; the writer stores each member under its
// declaring type (`Common::GetDeclaringMemberInfo`).
//
// Three pseudo-properties stand for state that is not a plain member: they
// are static, non-public properties of `Custom` and act on
// `Common::currentWorkingObject`, which the writer and the reader set before
// reading or assigning a member:
//   lineRendererPositions  a line renderer's positions
//   canvasOverrideSorting  a canvas's override-sorting flag, set while the
//                          canvas is nested for a moment in a temporary canvas
//   enableScreenText       a screen text's enabled flag; setting it raises
//                          `PostApplyException` so the reader sets it again
//                          once the cells are active under their target
//
// The roles map onto the engine as: transform `Transform`, rectangular
// transform `RectTransform`, bounds `Bounds`, line renderer `LineRenderer`,
// camera `Camera`, canvas `Canvas`, renderers `Renderer`, colliders
// `Collider`, screen-space text `Text`, world-space text `TextMesh`, text input
// field `InputField`, mesh filter `MeshFilter`.
//
// Members flagged secret are never selected: key material stays out of files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/node.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum::SerializerMed {

class SnapShot;

// The statics the snapshot writer and reader share.
class Common {
public:
    // Reserved tags of the snapshot stream (one byte where stored as a byte).
    enum class SpecialType : std::uint8_t { Null = 0, Skip = 1, Json = 2 };

    static inline bool debug = false;
    static inline std::int32_t version = 100;
    static inline std::shared_ptr<SnapShot> currentWorkingSnapShot;
    static inline engine::Ref<engine::Node> currentWorkingCell;
    static inline engine::Value currentWorkingObject;

    // A property only when it can be read and written; never an obsolete member.
    static bool IsValidMember(const engine::MemberInfo* member);
    // The first valid member of that name on the member's declaring type (all
    // visibilities, instance and static); none when there is none.
    static const engine::MemberInfo* GetDeclaringMemberInfo(const engine::MemberInfo* member);
    // Exactly sprite, mesh, material, physics material, font, the text package's
    // font asset, texture, two-dimensional texture, shader (no subtypes).
    static bool IsAsset(const engine::TypeInfo* type);
    // None, or a scene object that is destroyed.
    static bool IsNull(const engine::Value& value);
    // The authoring tool's identifier of an asset: always empty while running.
    static std::string GetAssetGUID(const engine::Object* asset) { return {}; }
};

// Member lists and the pseudo-properties.
class Custom {
public:
    static std::vector<const engine::MemberInfo*> GetMembers(const engine::TypeInfo* type);

    // The pseudo-properties (registered as static, non-public properties).
    static engine::Array<engine::Vector3> getLineRendererPositions();
    static void setLineRendererPositions(engine::Array<engine::Vector3> positions);
    static bool getCanvasOverrideSorting();
    static void setCanvasOverrideSorting(bool on);
    static bool getEnableScreenText();
    static void setEnableScreenText(bool on);

    // The pseudo-property members themselves.
    static const engine::MemberInfo* Pseudo(const char* name);
};

// Raised by a setter to have its assignment repeated in the reader's last phase.
class PostApplyException : public std::runtime_error {
public:
    PostApplyException() : std::runtime_error("") {}
};

// The accessor of one field or property. Get and Set raise std::runtime_error
// when the platform's accessor fails.
class FastInvoke {
public:
    const engine::MemberInfo* memberInfo = nullptr;
    std::function<engine::Value(const engine::Value&)> m_getter;
    std::function<void(engine::Value&, const engine::Value&)> m_setter;

    FastInvoke() = default;
    // Raises std::invalid_argument "Must initialize with a non-null Field or Property" for none.
    explicit FastInvoke(const engine::MemberInfo* member);
    engine::Value Get(const engine::Value& object) const;
    void Set(engine::Value& object, const engine::Value& value) const;
    // The same on an object already resolved to an instance (once for all its members).
    engine::Value Get(engine::Instance at) const;
    void Set(engine::Instance at, const engine::Value& value) const;
    // True for static members: the object is ignored.
    bool isStatic() const { return memberInfo && memberInfo->isStatic(); }

private:
    // The cached platform accessor (kept by pointer so the functions can share it).
    std::shared_ptr<engine::MemberAccessor> accessor_;
    // An instance member of an engine object with a raw reader: read straight
    // from objects of its declaring type or below (the last such type kept).
    bool direct_ = false;
    mutable const engine::TypeInfo* lastDerived_ = nullptr;
};

}  // namespace Brelum::SerializerMed
