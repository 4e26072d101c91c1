// The platform's services and components in the type registry, so that
// scene files and the system reach them by name.
#include "platform/platform_types.hpp"

#include "platform/application.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/language.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/types.hpp"
#include "platform/ui.hpp"

namespace engine {

// ---------------- enumerations ----------------

ENGINE_ENUM(SystemLanguage) {
    // Counts from 0 up to and including Unknown, so the enumeration must stay without gaps and
    // Unknown last; a language placed after it would not be registered.
    for (int i = 0; i <= static_cast<int>(SystemLanguage::Unknown); ++i) {
        auto l = static_cast<SystemLanguage>(i);
        r.value(SystemLanguageName(l), l);
    }
}
// These are registered as fields, not properties, and PlainJson writes fields only. Being a value
// type, it also reads a JSON null as a default Resolution instead of no value.
ENGINE_TYPE(Resolution, NoBase) {
    r.valueType()
        .field("width", &Resolution::width)
        .field("height", &Resolution::height)
        .field("refreshRate", &Resolution::refreshRate);
}

// Values come from AllKeyCodes and names from KeyName, so a new key needs no line here but has to
// appear in both of those.
ENGINE_ENUM(KeyCode) {
    for (KeyCode k : AllKeyCodes()) r.value(KeyName(k), k);
}
// The strings are the names the registry knows, while PlainJson stores the integer. Renaming a
// string therefore leaves stored JSON readable; renumbering the C++ enumeration changes its
// meaning.
ENGINE_ENUM(TouchPhase) {
    r.value("Began", TouchPhase::Began)
        .value("Moved", TouchPhase::Moved)
        .value("Stationary", TouchPhase::Stationary)
        .value("Ended", TouchPhase::Ended)
        .value("Canceled", TouchPhase::Canceled);
}
// Registered for the renderMode field of Canvas below; the names stand without the enclosing
// class.
ENGINE_ENUM(Canvas::RenderMode) {
    r.value("ScreenSpaceOverlay", Canvas::RenderMode::ScreenSpaceOverlay)
        .value("ScreenSpaceCamera", Canvas::RenderMode::ScreenSpaceCamera)
        .value("WorldSpace", Canvas::RenderMode::WorldSpace);
}
// The type of InputField's contentType field. The names are written out by hand, so a value added
// to the C++ enumeration needs its own line here.
ENGINE_ENUM(InputField::ContentType) {
    using C = InputField::ContentType;
    r.value("Standard", C::Standard)
        .value("Autocorrected", C::Autocorrected)
        .value("IntegerNumber", C::IntegerNumber)
        .value("DecimalNumber", C::DecimalNumber)
        .value("Alphanumeric", C::Alphanumeric)
        .value("Name", C::Name)
        .value("EmailAddress", C::EmailAddress)
        .value("Password", C::Password)
        .value("Pin", C::Pin)
        .value("Custom", C::Custom);
}

// ---------------- assets ----------------

ENGINE_TYPE(Asset, Object) { r.noFactory(); }
// Width and height have a getter only and cannot be set through the registry. The type has no
// factory; the two concrete textures below supply their own.
ENGINE_TYPE(Texture, Asset) {
    r.noFactory().property("width", &Texture::width).property("height", &Texture::height)
        .field("filterMode", &Texture::filterMode)
        .field("wrapMode", &Texture::wrapMode);
}
// A factory receives no arguments, so the size is unknown at this point and the texture starts at
// 0 by 0.
ENGINE_TYPE(Texture2D, Texture) { r.factory([] { return Value(Texture2D::Create(0, 0)); }); }
// Made at 0 by 0 for the same reason; depth is a field and can be set after creation.
ENGINE_TYPE(RenderTexture, Texture) {
    r.field("depth", &RenderTexture::depth).factory([] { return Value(RenderTexture::Create(0, 0)); });
}
// Getters only and no factory, so by name a sprite can be inspected but neither made nor changed.
// It is reached through members that hold one, such as those of SpriteRenderer and Image.
ENGINE_TYPE(Sprite, Asset) {
    r.property("texture", &Sprite::texture)
        .property("rect", &Sprite::rect)
        .property("pivot", &Sprite::pivot)
        .property("pixelsPerUnit", &Sprite::pixelsPerUnit)
        .property("bounds", &Sprite::bounds)
        .noFactory();
}
// The vertex and triangle data are fields, so writing them by name runs no setter of Mesh. The
// recalculation methods are registered beside them for callers that need bounds or normals worked
// out again.
ENGINE_TYPE(Mesh, Asset) {
    r.property("bounds", &Mesh::bounds, &Mesh::setBounds)
        .property("vertexCount", &Mesh::vertexCount)
        .field("vertices", &Mesh::vertices)
        .field("normals", &Mesh::normals)
        .field("uv", &Mesh::uv)
        .field("uv2", &Mesh::uv2)
        .field("uv3", &Mesh::uv3)
        .field("triangles", &Mesh::triangles)
        .method("RecalculateBounds", &Mesh::RecalculateBounds)
        .method("RecalculateNormals", &Mesh::RecalculateNormals)
        .method("Clear", &Mesh::Clear)
        .factory([] { return Value(Mesh::Create()); });
}
// Without a factory, a shader is obtained by name through Find, a static function registered with
// the same call as the member functions.
ENGINE_TYPE(Shader, Asset) {
    r.field("renderQueue", &Shader::renderQueue).method("Find", &Shader::Find).noFactory();
}
// Create needs a shader and a factory takes no arguments, so a material made by type starts with
// the one Find returns for "Standard". The shader property can replace it afterwards.
ENGINE_TYPE(Material, Asset) {
    r.property("shader", &Material::shader, &Material::setShader)
        .property("renderQueue", &Material::renderQueue, &Material::setRenderQueue)
        .property("color", &Material::color, &Material::setColor)
        .property("mainTexture", &Material::mainTexture, &Material::setMainTexture)
        .method("HasProperty", &Material::HasProperty)
        .factory([] { return Value(Material::Create(Shader::Find("Standard"))); });
}

// ---------------- renderers ----------------

ENGINE_TYPE(Renderer, Component) {
    // Two writable properties lead to a material, and only "material" carries NoCopy. Code that
    // honours the flag thus deals with sharedMaterial alone; keep the flag on just one of the two.
    r.property("bounds", &Renderer::bounds)
        .property("isVisible", &Renderer::isVisible)
        .property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::setSharedMaterial)
        .property("material", &Renderer::material, &Renderer::setMaterial, MemberFlags::NoCopy)
        .field("sortingOrder", &Renderer::sortingOrder)
        .field("sortingLayerName", &Renderer::sortingLayerName);
}
// The same pairing as in Renderer: both names are writable and only "mesh" is flagged NoCopy.
ENGINE_TYPE(MeshFilter, Component) {
    r.property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::setSharedMesh)
        .property("mesh", &MeshFilter::mesh, &MeshFilter::setMesh, MemberFlags::NoCopy);
}
// Adds no members to those of Renderer, but the entry is needed for the type to be known under its
// own name with Renderer as its base.
ENGINE_TYPE(MeshRenderer, Renderer) {}
// The sprite goes through its setter, while colour and flips are stored directly with no
// SpriteRenderer code run on a write.
ENGINE_TYPE(SpriteRenderer, Renderer) {
    r.property("sprite", &SpriteRenderer::sprite, &SpriteRenderer::setSprite)
        .field("color", &SpriteRenderer::color)
        .field("flipX", &SpriteRenderer::flipX)
        .field("flipY", &SpriteRenderer::flipY);
}
// The points appear twice, as a count and as the whole list. Only the count is flagged NoCopy, so
// a copy that honours the flag carries the points through positions and SetPositions.
ENGINE_TYPE(LineRenderer, Renderer) {
    r.field("useWorldSpace", &LineRenderer::useWorldSpace)
        .field("loop", &LineRenderer::loop)
        .field("startWidth", &LineRenderer::startWidth)
        .field("endWidth", &LineRenderer::endWidth)
        .field("startColor", &LineRenderer::startColor)
        .field("endColor", &LineRenderer::endColor)
        .property("positionCount", &LineRenderer::positionCount, &LineRenderer::setPositionCount, MemberFlags::NoCopy)
        .property("positions", &LineRenderer::positions, &LineRenderer::SetPositions);
}

// ---------------- cameras ----------------

ENGINE_TYPE(Camera, Component) {
    // The view area can be written as rect or pixelRect, and only rect lacks NoCopy. Aspect and
    // projectionMatrix are flagged as well, and each has a Reset method registered to go with its
    // setter. The static function main is registered as a method, so it has to be called by name
    // and is not found as a property.
    r.field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("fieldOfView", &Camera::fieldOfView)
        .field("depth", &Camera::depth)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("cullingMask", &Camera::cullingMask)
        .property("rect", &Camera::rect, &Camera::setRect)
        .property("pixelRect", &Camera::pixelRect, &Camera::setPixelRect, MemberFlags::NoCopy)
        .property("pixelWidth", &Camera::pixelWidth)
        .property("pixelHeight", &Camera::pixelHeight)
        .property("aspect", &Camera::aspect, &Camera::setAspect, MemberFlags::NoCopy)
        .property("targetTexture", &Camera::targetTexture, &Camera::setTargetTexture)
        .property("projectionMatrix", &Camera::projectionMatrix, &Camera::setProjectionMatrix, MemberFlags::NoCopy)
        .property("worldToCameraMatrix", &Camera::worldToCameraMatrix)
        .property("cullingMatrix", &Camera::cullingMatrix)
        .method("ResetProjectionMatrix", &Camera::ResetProjectionMatrix)
        .method("ResetAspect", &Camera::ResetAspect)
        .method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
        .method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
        .method("main", &Camera::main);
}

// ---------------- physics ----------------

ENGINE_TYPE(Collider, Component) {
    // Bounds has no setter here; a derived collider changes shape through its own properties, such
    // as center and size of BoxCollider.
    r.property("bounds", &Collider::bounds).field("isTrigger", &Collider::isTrigger);
}
// Both go through setters, so a write by name runs the same code as a call from C++.
ENGINE_TYPE(BoxCollider, Collider) {
    r.property("center", &BoxCollider::center, &BoxCollider::setCenter)
        .property("size", &BoxCollider::size, &BoxCollider::setSize);
}
// Swapping the mesh runs a setter, whereas convex is a plain field write.
ENGINE_TYPE(MeshCollider, Collider) {
    r.property("sharedMesh", &MeshCollider::sharedMesh, &MeshCollider::setSharedMesh)
        .field("convex", &MeshCollider::convex);
}

// ---------------- interface ----------------

ENGINE_TYPE(RectTransform, Component) {
    // The base is Component. The three local properties and anchoredPosition run setters and are
    // flagged NoCopy; size, pivot and anchors are plain fields without the flag. A member added
    // here needs the same choice, because the flag decides how copying code treats it. The
    // resulting rect can only be read.
    r.property("localPosition", &RectTransform::localPosition, &RectTransform::setLocalPosition, MemberFlags::NoCopy)
        .property("localRotation", &RectTransform::localRotation, &RectTransform::setLocalRotation,
                  MemberFlags::NoCopy)
        .property("localScale", &RectTransform::localScale, &RectTransform::setLocalScale, MemberFlags::NoCopy)
        .field("sizeDelta", &RectTransform::sizeDelta)
        .field("pivot", &RectTransform::pivot)
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::setAnchoredPosition,
                  MemberFlags::NoCopy)
        .property("rect", &RectTransform::rect);
}
// renderMode uses the enumeration registered above, and worldCamera holds a reference to a camera.
// Whether the canvas is a root can be asked but not set.
ENGINE_TYPE(Canvas, Component) {
    r.field("renderMode", &Canvas::renderMode)
        .field("worldCamera", &Canvas::worldCamera)
        .field("overrideSorting", &Canvas::overrideSorting)
        .field("sortingOrder", &Canvas::sortingOrder)
        .field("scaleFactor", &Canvas::scaleFactor)
        .field("planeDistance", &Canvas::planeDistance)
        .property("isRootCanvas", &Canvas::isRootCanvas);
}
// Holds what Image and Text have in common, so neither of them registers colour, material or
// raycastTarget again.
ENGINE_TYPE(Graphic, Component) {
    r.field("color", &Graphic::color)
        .field("raycastTarget", &Graphic::raycastTarget)
        .property("material", &Graphic::material, &Graphic::setMaterial)
        .property("rectTransform", &Graphic::rectTransform);
}
// Only the sprite runs a setter; fill, aspect and type are written straight into the object.
ENGINE_TYPE(Image, Graphic) {
    r.property("sprite", &Image::sprite, &Image::setSprite)
        .field("preserveAspect", &Image::preserveAspect)
        .field("fillAmount", &Image::fillAmount)
        .field("type", &Image::type);
}
// The string goes through setText, the layout options are plain fields. fontSize can be written,
// while shownFontSize is a separate value that can only be read.
ENGINE_TYPE(Text, Graphic) {
    r.property("text", &Text::text, &Text::setText)
        .field("font", &Text::font)
        .field("fontSize", &Text::fontSize)
        .field("fontStyle", &Text::fontStyle)
        .field("alignment", &Text::alignment)
        .field("richText", &Text::richText)
        .field("enableAutoSizing", &Text::enableAutoSizing)
        .field("fontSizeMin", &Text::fontSizeMin)
        .field("fontSizeMax", &Text::fontSizeMax)
        .field("enableWordWrapping", &Text::enableWordWrapping)
        .property("shownFontSize", &Text::shownFontSize);
}
// Two names that are easy to mix up: interactable is the writable field, IsInteractable a method
// to call.
ENGINE_TYPE(Selectable, Component) {
    r.field("interactable", &Selectable::interactable)
        .field("targetGraphic", &Selectable::targetGraphic)
        .method("IsInteractable", &Selectable::IsInteractable)
        .method("Select", &Selectable::Select);
}
// The type of the argument property of ControlEvent below.
ENGINE_ENUM(EventArgument) {
    r.value("None", EventArgument::None).value("Text", EventArgument::Text).value("Other", EventArgument::Other);
}
// Both properties lack a setter, so code working by name can ask which control an event belongs to
// and what argument it has, but cannot redirect it.
ENGINE_TYPE(ControlEvent, NoBase) {
    r.property("control", &ControlEvent::control).property("argument", &ControlEvent::argument);
}
// Each event is also a read-only property of the same name: its ControlEvent.
ENGINE_TYPE(Button, Selectable) {
    // The event and the property must keep the same spelling, as lookups by name use that string
    // for both.
    r.event("onClick").property("onClick", &Button::onClickEvent).method("Press", &Button::Press);
}
// Each of the three events appears twice, once as an event and once as a property, so a rename has
// to touch both lines. Text is written through setText, unlike the options, which are plain
// fields.
ENGINE_TYPE(InputField, Selectable) {
    r.property("text", &InputField::text, &InputField::setText)
        .field("characterLimit", &InputField::characterLimit)
        .field("contentType", &InputField::contentType)
        .field("readOnly", &InputField::readOnly)
        .field("multiLine", &InputField::multiLine)
        .field("textComponent", &InputField::textComponent)
        .field("placeholder", &InputField::placeholder)
        .property("isFocused", &InputField::isFocused)
        .event("onValueChanged")
        .event("onEndEdit")
        .event("onSubmit")
        .property("onValueChanged", &InputField::onValueChangedEvent)
        .property("onEndEdit", &InputField::onEndEditEvent)
        .property("onSubmit", &InputField::onSubmitEvent)
        .method("ActivateInputField", &InputField::ActivateInputField)
        .method("DeactivateInputField", &InputField::DeactivateInputField);
}
// The chosen value and the option texts run setters; captionText is a plain field. onValueChanged
// has the same name as an event of InputField but belongs to this type alone.
ENGINE_TYPE(Dropdown, Selectable) {
    r.property("value", &Dropdown::value, &Dropdown::setValue)
        .property("optionTexts", &Dropdown::optionTexts, &Dropdown::setOptionTexts)
        .field("captionText", &Dropdown::captionText)
        .event("onValueChanged")
        .property("onValueChanged", &Dropdown::onValueChangedEvent)
        .method("RefreshShownValue", &Dropdown::RefreshShownValue)
        .method("ClearOptions", &Dropdown::ClearOptions);
}
// Exposes three calls and no data, so nothing of the widget's state can be read or written by
// name.
ENGINE_TYPE(TableWidget, Component) {
    r.method("StartRenderEngine", &TableWidget::StartRenderEngine)
        .method("ResetTable", &TableWidget::ResetTable)
        .method("MoveSelectionDown", &TableWidget::MoveSelectionDown);
}

// A linker normally takes an object out of a static library only if something refers to it, and
// would otherwise drop the start-up registrations too. The reference to this empty function
// provides that, so its body has to stay in the same source file as the registrations and not move
// inline into the header.
void RegisterPlatformTypes() {
    // The registrations above run when this file is linked in; calling this
    // from a user of the scene loader makes sure it is.
}

}  // namespace engine
