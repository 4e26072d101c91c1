// Interface controls: layout rectangles, canvases, texts, images, buttons,
// input fields, drop-downs and the table widget, with their listener lists.
//
// A listener list calls its listeners in the order they were added. A
// listener is added and removed by identity: an object and one of its member
// functions, a plain function, the handle AddListener returned for a
// callable, or the owner key given to AddKeyed. Adding and removing during a
// call is safe: the call walks the list as it was when it began, skipping
// listeners removed since.
//
// A control's listener lists are its named events: the type registry offers
// each as a property of the same name ("onClick", "onValueChanged",
// "onEndEdit", "onSubmit") whose value is a ControlEvent, a handle on the list
// that reads as empty once the control is gone. The system's event conditions
// look events up by name this way and attach to those whose listeners take no
// argument or one text.
//
// The pointer reaches buttons through the EventSystem (created by the first
// enabled button): a press of the left mouse button on a button and its
// release over the same button click it, in the input phase of the frame of
// the release.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/node.hpp"
#include "platform/camera.hpp"
#include "platform/render.hpp"

namespace engine {

// What the listeners of a list receive: nothing, one text, or something else.
enum class EventArgument { None, Text, Other };

// The part of a listener list that does not depend on its argument.
class ListenerList {
public:
    virtual ~ListenerList() = default;
    virtual EventArgument argument() const = 0;
    // A listener owned by `owner`, replacing one that owner added before. Only
    // for a list of that argument: false (and nothing added) otherwise.
    virtual bool AddKeyed(const void* owner, std::function<void()> f) = 0;
    virtual bool AddKeyed(const void* owner, std::function<void(const std::string&)> f) = 0;
    // Removes the listener of `owner`; false when it has none.
    virtual bool RemoveKeyed(const void* owner) = 0;
};

template <class... A>
class Listeners : public ListenerList {
public:
    using Fn = std::function<void(A...)>;
    static constexpr EventArgument kArgument =
        sizeof...(A) == 0 ? EventArgument::None
        : std::is_same_v<Fn, std::function<void(const std::string&)>> ? EventArgument::Text
                                                                       : EventArgument::Other;

    EventArgument argument() const override { return kArgument; }
    bool AddKeyed(const void* owner, std::function<void()> f) override {
        if constexpr (kArgument == EventArgument::None) {
            RemoveKeyed(owner);
            addEntry(std::move(f), ownerKey(owner));
            return true;
        } else {
            return false;
        }
    }
    bool AddKeyed(const void* owner, std::function<void(const std::string&)> f) override {
        if constexpr (kArgument == EventArgument::Text) {
            RemoveKeyed(owner);
            addEntry(std::move(f), ownerKey(owner));
            return true;
        } else {
            return false;
        }
    }
    bool RemoveKeyed(const void* owner) override {
        const auto key = ownerKey(owner);
        for (auto& e : entries_)
            if (e->live && e->key == key) {
                e->live = false;
                prune();
                return true;
            }
        return false;
    }

    // A callable without identity: the returned handle removes it.
    int AddListener(Fn f) { return addEntry(std::move(f), {}); }
    // A plain function.
    void AddListener(void (*f)(A...)) { addEntry(f, keyOf(nullptr, f)); }
    void RemoveListener(void (*f)(A...)) { removeKey(keyOf(nullptr, f)); }
    // An object's member function.
    template <class C>
    void AddListener(C* obj, void (C::*m)(A...)) {
        addEntry([obj, m](A... a) { (obj->*m)(a...); }, keyOf(obj, m));
    }
    template <class C>
    void RemoveListener(C* obj, void (C::*m)(A...)) {
        removeKey(keyOf(obj, m));
    }
    void RemoveListener(int handle) {
        for (auto& e : entries_)
            if (e->handle == handle) e->live = false;
        prune();
    }
    void RemoveAllListeners() {
        for (auto& e : entries_) e->live = false;
        entries_.clear();
    }
    int listenerCount() const { return static_cast<int>(entries_.size()); }

    void Invoke(A... a) {
        if (entries_.empty()) return;  // nothing to call: no snapshot to take
        auto snapshot = entries_;
        for (auto& e : snapshot)
            if (e->live) e->fn(a...);
    }

private:
    struct Entry {
        Fn fn;
        std::vector<unsigned char> key;
        int handle;
        bool live = true;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    int next_ = 1;

    // An owner's key: its address and a marker, never the size of an object-and-member key.
    static std::vector<unsigned char> ownerKey(const void* owner) {
        std::vector<unsigned char> k(sizeof(owner) + 1, 0xA5);
        std::memcpy(k.data(), &owner, sizeof(owner));
        return k;
    }
    template <class P, class M>
    static std::vector<unsigned char> keyOf(P* obj, M m) {
        std::vector<unsigned char> k(sizeof(obj) + sizeof(m));
        std::memcpy(k.data(), &obj, sizeof(obj));
        std::memcpy(k.data() + sizeof(obj), &m, sizeof(m));
        return k;
    }
    int addEntry(Fn f, std::vector<unsigned char> key) {
        auto e = std::make_shared<Entry>();
        e->fn = std::move(f);
        e->key = std::move(key);
        e->handle = next_++;
        entries_.push_back(e);
        return e->handle;
    }
    void removeKey(const std::vector<unsigned char>& key) {
        // One occurrence, the latest added.
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if ((*it)->key == key) {
                (*it)->live = false;
                break;
            }
        prune();
    }
    void prune() {
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return !e->live; });
    }
};

// A named event of a control as the type registry hands it out: the control
// and one of its listener lists, checked on use (no list once the control is gone).
class ControlEvent {
public:
    ControlEvent() = default;
    ControlEvent(Component* control, ListenerList* list);
    Component* control() const;
    ListenerList* list() const { return control() ? list_ : nullptr; }
    // The list's argument; Other when the control is gone.
    EventArgument argument() const;

private:
    Ref<Component> control_;
    ListenerList* list_ = nullptr;
};

// The layout rectangle of an interface element. Its position is the node's
// transform; the rectangle's size comes from the parent's rectangle, the
// anchors and sizeDelta.
class RectTransform : public Component {
public:
    bool hasEnabledFlag() const override { return false; }
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};
    Vector2 anchoredPosition() const;
    void setAnchoredPosition(Vector2 p);
    // The transform's pose, here for authoring.
    Vector3 localPosition() const { return transform()->localPosition(); }
    void setLocalPosition(Vector3 p) { transform()->setLocalPosition(p); }
    Quaternion localRotation() const { return transform()->localRotation(); }
    void setLocalRotation(Quaternion q) { transform()->setLocalRotation(q); }
    Vector3 localScale() const { return transform()->localScale(); }
    void setLocalScale(Vector3 s) { transform()->setLocalScale(s); }
    // Local rectangle (x, y from the pivot).
    Rect rect() const;
    // The four corners in world space: lower left, upper left, upper right, lower right.
    void GetWorldCorners(Vector3 out[4]) const;
    void SetSizeWithCurrentAnchors(int axis, float size);
};

class Canvas : public Component {
public:
    enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;
    bool overrideSorting = false;
    int sortingOrder = 0;
    float scaleFactor = 1;
    float planeDistance = 100;
    bool isRootCanvas() const;
};

class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;
    Material* material() const { return material_.get(); }
    void setMaterial(Material* m) { material_ = m; }
    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

private:
    Ref<Material> material_;
};

class Image : public Graphic {
public:
    Sprite* sprite() const { return sprite_.get(); }
    void setSprite(Sprite* s) { sprite_ = s; }
    bool preserveAspect = false;
    float fillAmount = 1;
    int type = 0;  // 0 simple, 1 sliced, 2 tiled, 3 filled

private:
    Ref<Sprite> sprite_;
};

class Text : public Graphic {
public:
    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }
    std::string font = "Default";
    float fontSize = 14;
    int fontStyle = 0;
    int alignment = 0;  // 0 upper left ... 8 lower right
    bool richText = true;
    // Auto sizing: the font size is chosen between the minimum and maximum to fit the rectangle.
    bool enableAutoSizing = false;
    float fontSizeMin = 10, fontSizeMax = 72;
    bool enableWordWrapping = true;
    // The size the text is shown at: fontSize, or with auto sizing the largest
    // size within the limits at which the text fits its rectangle (estimated:
    // characters are 0.6 of the size wide, lines 1.2 high).
    float shownFontSize() const;

private:
    std::string text_;
};

class Selectable : public Component {
public:
    bool interactable = true;
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
    Ref<Graphic> targetGraphic;
    virtual void Select();
    bool isSelected() const;
    static Selectable* currentSelected();

private:
    static Ref<Selectable>& current();
};

class Button : public Selectable {
public:
    Listeners<> onClick;
    // A click: runs the listeners when the button is interactable.
    void Press();
    std::shared_ptr<ControlEvent> onClickEvent() { return std::make_shared<ControlEvent>(this, &onClick); }
    void OnEnable() override;
    void OnDisable() override;
};

class InputField : public Selectable {
    // In memory what a write of the text reads comes first (the text, its
    // limit and form, the shown text, the change listeners), so that a write
    // touches two cache lines of the field.
    std::string text_;

public:
    enum class ContentType { Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin, Custom };
    int characterLimit = 0;  // 0: none; counted in characters (code points)
    ContentType contentType = ContentType::Standard;
    bool readOnly = false;
    bool multiLine = false;
    Ref<Text> textComponent;
    Listeners<const std::string&> onValueChanged;
    Listeners<const std::string&> onEndEdit;
    Listeners<const std::string&> onSubmit;
    Ref<Text> placeholder;

    const std::string& text() const { return text_; }
    // Sets the text (cut to characterLimit) and calls onValueChanged when it changed.
    void setText(const std::string& t);
    void SetTextWithoutNotify(const std::string& t);
    std::shared_ptr<ControlEvent> onValueChangedEvent() { return std::make_shared<ControlEvent>(this, &onValueChanged); }
    std::shared_ptr<ControlEvent> onEndEditEvent() { return std::make_shared<ControlEvent>(this, &onEndEdit); }
    std::shared_ptr<ControlEvent> onSubmitEvent() { return std::make_shared<ControlEvent>(this, &onSubmit); }
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    // Ends editing: calls onEndEdit with the text.
    void DeactivateInputField();
    // Typing while focused and interactable and not read-only: appends.
    void Type(const std::string& chars);
    void Submit();

private:
    bool focused_ = false;
    void showText();
};

class Dropdown : public Selectable {
public:
    struct OptionData {
        std::string text;
        Ref<Sprite> image;
    };
    std::vector<OptionData> options;
    int value() const { return value_; }
    // Sets the chosen option (clamped to the options) and calls onValueChanged when it changed.
    void setValue(int v);
    void SetValueWithoutNotify(int v);
    Listeners<int> onValueChanged;
    std::shared_ptr<ControlEvent> onValueChangedEvent() { return std::make_shared<ControlEvent>(this, &onValueChanged); }
    void AddOptions(const std::vector<std::string>& texts);
    // The options' texts (setting them replaces the options).
    std::vector<std::string> optionTexts() const;
    void setOptionTexts(const std::vector<std::string>& texts);
    void ClearOptions();
    void RefreshShownValue();
    Ref<Text> captionText;
    std::string shownText() const;

private:
    int value_ = 0;
};

// A table of text columns with header icons and rows of text elements.
class TableWidget : public Component {
public:
    struct Column {
        std::string name;
        std::string footer;
        float minWidth = -1, maxWidth = -1;
        std::string headerIcon;  // the icon's name ("UP", "DOWN", or "")
    };
    struct Row {
        std::string id;
        std::vector<std::string> elements;
    };
    using SelectCallback = std::function<void(const Row* row, const Column* column)>;
    using HeaderClickCallback = std::function<void(Column* column)>;
    using ChangeCallback = std::function<void(const Row* row, const Column* column, const std::string& oldText,
                                              const std::string& newText)>;

    std::vector<Column> columns;
    std::vector<Row> rows;

    // Drops columns, rows, callbacks and the built body.
    void ResetTable();
    Column& AddTextColumn(const std::string& name, const std::string& footer = "", float minWidth = -1,
                          float maxWidth = -1);
    void Initialize(SelectCallback onSelect, std::vector<Ref<Sprite>> headerSprites = {}, bool headerIcons = false,
                    HeaderClickCallback onHeaderClick = {});
    void SetChangeCallback(ChangeCallback cb) { onChange_ = std::move(cb); }
    void AddRow(Row r) { rows.push_back(std::move(r)); }
    void ClearData() { rows.clear(); selectedRow_ = -1; selectedColumn_ = -1; }
    // Builds the body: a child node "TableBody" holding one node per row named by its id.
    void StartRenderEngine();
    Node* body() const { return body_.get(); }
    bool rendering() const { return rendering_; }
    bool headerIconsOn() const { return headerIcons_; }

    // Interaction.
    void ClickHeader(int column);
    void SelectCell(int row, int column);  // -1 column: the whole row
    // Edits one element and reports the change.
    void EditCell(int row, int column, const std::string& text);
    int selectedRow() const { return selectedRow_; }
    int selectedColumn() const { return selectedColumn_; }
    bool hasSelection() const { return selectedRow_ >= 0; }
    // Moves the selection one row down (without calling back); false at the end or with none.
    bool MoveSelectionDown();

private:
    SelectCallback onSelect_;
    HeaderClickCallback onHeaderClick_;
    ChangeCallback onChange_;
    std::vector<Ref<Sprite>> headerSprites_;
    bool headerIcons_ = false;
    bool rendering_ = false;
    int selectedRow_ = -1, selectedColumn_ = -1;
    Ref<Node> body_;
};

// Routes the pointer to the buttons. A button is under the pointer when the
// pointer lies in the screen rectangle of its layout rectangle: on a
// screen-space overlay canvas (or with none) world units are screen pixels;
// on another canvas the corners are projected by the canvas's camera, else by
// the main camera. Of several buttons under the pointer the one enabled last
// is on top.
class EventSystem : public Service {
public:
    EventSystem();
    ~EventSystem() override;
    void add(Button* b);
    void remove(Button* b);
    // The interactable button on top at a screen point (pixels, origin bottom-left); none when there is none.
    Button* ButtonAt(Vector2 screen) const;
    // Runs the routing of this frame's input now (the input phase calls it once per frame).
    void step();

private:
    std::vector<Ref<Button>> buttons_;
    Ref<Button> pressed_;
    int hook_ = 0;
};

}  // namespace engine
