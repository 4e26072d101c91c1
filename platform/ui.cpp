/*
 * Implements the interface controls: sizes layout rectangles from their parents, turns pointer
 * presses into button clicks, and keeps the state of input fields, drop-downs and tables. The
 * event system's step runs in the input phase, finds a button through its projected corners and
 * calls Press, which selects the button and runs its listeners. One selection is shared by all
 * selectables. Field and drop-down setters store the value, refresh the linked text, then notify
 * only on a real change; the WithoutNotify forms skip that last step.
 */
#include "platform/ui.hpp"

#include <algorithm>
#include <cmath>

#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/short_text.hpp"

namespace engine {

namespace {

// Number of UTF-8 code points; a byte that is not a continuation byte starts one.
size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first `limit` code points of s.
std::string cutCodePoints(const std::string& s, size_t limit) {
    // Cuts only where a new code point starts, so the last kept character retains its continuation
    // bytes. With limit 2, "aéb" (four bytes) is cut at index 3 and gives "aé".
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) {
            if (n == limit) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

}  // namespace

// ---------------- layout rectangles ----------------

Rect RectTransform::rect() const {
    // The anchors' share of the parent's size is added to sizeDelta, recursively up to the first
    // node whose parent has no RectTransform. With a parent 800 wide, anchors 0.25 to 0.75 and
    // sizeDelta.x 20, the width is 420, and a pivot of 0.5 puts the left edge at -210.
    Vector2 size = sizeDelta;
    Node* n = node();
    if (n && n->parent())
        if (auto* p = n->parent()->GetComponent<RectTransform>()) {
            Rect pr = p->rect();
            size.x += pr.width * (anchorMax.x - anchorMin.x);
            size.y += pr.height * (anchorMax.y - anchorMin.y);
        }
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::anchoredPosition() const {
    Vector3 p = transform()->localPosition();
    return {p.x, p.y};
}

// Keeps the local z, so moving an element in its plane doesn't change its depth.
void RectTransform::setAnchoredPosition(Vector2 p) {
    Vector3 l = transform()->localPosition();
    transform()->setLocalPosition({p.x, p.y, l.z});
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    Rect r = rect();
    Transform* t = transform();
    out[0] = t->TransformPoint({r.xMin(), r.yMin(), 0});
    out[1] = t->TransformPoint({r.xMin(), r.yMax(), 0});
    out[2] = t->TransformPoint({r.xMax(), r.yMax(), 0});
    out[3] = t->TransformPoint({r.xMax(), r.yMin(), 0});
}

// Inverts the sum made in rect(): for a width of 300 under an 800 wide parent with anchors 0.25 to
// 0.75, sizeDelta.x becomes 300 - 400 = -100. Any axis other than 0 means height.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    float parentSize = 0;
    Node* n = node();
    if (n && n->parent())
        if (auto* p = n->parent()->GetComponent<RectTransform>()) {
            Rect pr = p->rect();
            parentSize = axis == 0 ? pr.width * (anchorMax.x - anchorMin.x) : pr.height * (anchorMax.y - anchorMin.y);
        }
    if (axis == 0)
        sizeDelta.x = size - parentSize;
    else
        sizeDelta.y = size - parentSize;
}

// The search starts at the parent, so the node's own canvas doesn't count.
bool Canvas::isRootCanvas() const {
    Node* n = node();
    for (Node* p = n ? n->parent() : nullptr; p; p = p->parent())
        if (p->GetComponent<Canvas>()) return false;
    return true;
}

// ---------------- text ----------------

float Text::shownFontSize() const {
    if (!enableAutoSizing) return fontSize;
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return fontSizeMax;
    Rect r = rt->rect();
    // Empty text is measured as one character.
    size_t chars = std::max<size_t>(codePoints(text_), 1);
    float lo = std::min(fontSizeMin, fontSizeMax), hi = std::max(fontSizeMin, fontSizeMax);
    // Tries whole sizes downwards, and the first that fits wins. For 20 wrapped characters in a
    // 100 by 50 rectangle, size 17 gives 9 per line, 3 lines and 61.2 height, too tall; size 16
    // gives 10 per line, 2 lines and 38.4, which fits. The lower limit is returned untested when
    // nothing above it fits.
    for (float s = std::floor(hi); s > lo; s -= 1) {
        float charW = 0.6f * s, lineH = 1.2f * s;
        float perLine = std::max(1.0f, std::floor(r.width / charW));
        float lines = enableWordWrapping ? std::ceil(static_cast<float>(chars) / perLine) : 1.0f;
        bool fitsWidth = enableWordWrapping || static_cast<float>(chars) * charW <= r.width;
        if (fitsWidth && lines * lineH <= r.height) return s;
    }
    return lo;
}

// ---------------- selectables ----------------

Ref<Selectable>& Selectable::current() {
    static Ref<Selectable> c;
    return c;
}

// A control that isn't interactable leaves the previous selection in place.
void Selectable::Select() {
    if (IsInteractable()) current() = this;
}

bool Selectable::isSelected() const { return current().get() == this; }

Selectable* Selectable::currentSelected() { return current().get(); }

void Button::Press() {
    if (!IsInteractable()) return;
    // Selects before invoking, so click listeners already see this button as the selected one.
    Select();
    onClick.Invoke();
}

void Button::OnEnable() { Engine::get().service<EventSystem>().add(this); }

void Button::OnDisable() {
    // Uses current() because no engine may be left when a button is disabled; then there is no
    // list to leave.
    if (Engine* e = Engine::current()) e->service<EventSystem>().remove(this);
}

// ---------------- named events ----------------

ControlEvent::ControlEvent(Component* control, ListenerList* list) : control_(control), list_(list) {}

Component* ControlEvent::control() const { return control_.get(); }

EventArgument ControlEvent::argument() const {
    // list() checks the control first, so the raw list pointer isn't followed after the control
    // that holds the list is gone.
    ListenerList* l = list();
    return l ? l->argument() : EventArgument::Other;
}

// ---------------- the pointer on buttons ----------------

EventSystem::EventSystem() {
    Engine& e = Engine::get();
    e.service<Input>();  // the snapshot is taken first in the input phase
    hook_ = e.AddHook(Phase::Input, [this] { step(); });
}

EventSystem::~EventSystem() {
    // The hook's callback captures this, so it must not outlive the service.
    if (Engine* e = Engine::current()) e->RemoveHook(hook_);
}

// Removing first keeps one entry per button and moves a re-enabled button to the end, which
// ButtonAt treats as the top.
void EventSystem::add(Button* b) {
    remove(b);
    buttons_.emplace_back(b);
}

// Also sweeps out references whose button no longer exists.
void EventSystem::remove(Button* b) {
    std::erase_if(buttons_, [b](const Ref<Button>& r) { return !r.get() || r.get() == b; });
}

namespace {

// The screen rectangle of a layout rectangle, or false when it has none.
bool screenRect(const Button& b, Rect& out) {
    const RectTransform* rt = b.GetComponent<RectTransform>();
    if (!rt) return false;
    Vector3 c[4];
    rt->GetWorldCorners(c);
    // A null camera from here on means the corners are already in screen pixels.
    const Camera* cam = nullptr;
    if (const Canvas* canvas = b.node()->GetComponentInParent<Canvas>())
        if (canvas->renderMode != Canvas::RenderMode::ScreenSpaceOverlay) {
            cam = canvas->worldCamera.get();
            if (!cam) cam = Camera::main();
            if (!cam) return false;
        }
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Takes the axis-aligned box around the four corners, because rotation or projection can put
    // any of them at an extreme. A 100 by 100 button turned 45 degrees gets a box about 141 on
    // each side.
    for (int i = 0; i < 4; ++i) {
        Vector3 p = cam ? cam->WorldToScreenPoint(c[i]) : c[i];
        if (i == 0 || p.x < x0) x0 = p.x;
        if (i == 0 || p.x > x1) x1 = p.x;
        if (i == 0 || p.y < y0) y0 = p.y;
        if (i == 0 || p.y > y1) y1 = p.y;
    }
    out = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

}  // namespace

Button* EventSystem::ButtonAt(Vector2 screen) const {
    // Walks from the latest added to the oldest. Buttons that aren't interactable are passed over,
    // so one beneath them can still be hit.
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        Button* b = it->get();
        if (!b || !b->IsInteractable()) continue;
        Rect r;
        if (screenRect(*b, r) && screen.x >= r.xMin() && screen.x <= r.xMax() && screen.y >= r.yMin() &&
            screen.y <= r.yMax())
            return b;
    }
    return nullptr;
}

void EventSystem::step() {
    const Input& in = Engine::get().service<Input>();
    const Vector3 p = in.mousePosition();
    // A press over empty space stores none, so dragging onto a button and releasing there doesn't
    // click it.
    if (in.GetMouseButtonDown(0)) pressed_ = ButtonAt({p.x, p.y});
    // Tested after the press, so a press and release within one frame still click. The pressed
    // button is forgotten before Press runs its listeners, whether or not the release hits it.
    if (in.GetMouseButtonUp(0)) {
        Button* b = pressed_.get();
        pressed_.reset();
        if (b && ButtonAt({p.x, p.y}) == b) b->Press();
    }
}

// A password shows one asterisk per code point, not per byte; text_ itself keeps the real text.
void InputField::showText() {
    if (Text* t = textComponent.get()) t->setText(contentType == ContentType::Password
                                                      ? std::string(codePoints(text_), '*')
                                                      : text_);
}

void InputField::SetTextWithoutNotify(const std::string& t) {
    text_ = characterLimit > 0 ? cutCodePoints(t, static_cast<size_t>(characterLimit)) : t;
    showText();
}

void InputField::setText(const std::string& t) {
    if (characterLimit <= 0) {
        // The text is taken as it stands: whether it changes is known before the write.
        const bool changed = !SameText(t, text_);
        if (changed) AssignText(text_, t);
        // Refreshed even when the text is unchanged, so a changed contentType or textComponent
        // takes effect.
        showText();
        if (changed) onValueChanged.Invoke(text_);
        return;
    }
    // With a limit, the comparison must follow the cut: at limit 3, setting "abcd" over "abc"
    // stores "abc" again and notifies nobody.
    std::string old = text_;
    SetTextWithoutNotify(t);
    if (text_ != old) onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    focused_ = true;
    Select();
}

void InputField::DeactivateInputField() {
    // Limits onEndEdit to once per activation; the flag is cleared before the call, so a listener
    // that deactivates the field again returns here.
    if (!focused_) return;
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::Type(const std::string& chars) {
    if (!focused_ || readOnly || !IsInteractable() || chars.empty()) return;
    // Going through setText applies the limit to the joined text: at limit 5, "abcd" plus "xyz"
    // becomes "abcdx".
    setText(text_ + chars);
}

void InputField::Submit() {
    // onSubmit runs whether or not the field is focused; onEndEdit follows only if it still is.
    onSubmit.Invoke(text_);
    DeactivateInputField();
}

void Dropdown::SetValueWithoutNotify(int v) {
    int n = static_cast<int>(options.size());
    // The empty case is separate because std::clamp requires its upper bound not to be below the
    // lower one, and n - 1 would be -1. With three options, 7 becomes 2.
    value_ = n == 0 ? 0 : std::clamp(v, 0, n - 1);
    RefreshShownValue();
}

void Dropdown::setValue(int v) {
    int old = value_;
    SetValueWithoutNotify(v);
    // Compares after clamping, so asking for 9 while the last of three options is chosen notifies
    // nobody.
    if (value_ != old) onValueChanged.Invoke(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) options.push_back({t, nullptr});
    // The index stays, but a list that was empty now has a text to show for it.
    RefreshShownValue();
}

std::vector<std::string> Dropdown::optionTexts() const {
    std::vector<std::string> out;
    for (const auto& o : options) out.push_back(o.text);
    return out;
}

void Dropdown::setOptionTexts(const std::vector<std::string>& texts) {
    options.clear();
    for (const auto& t : texts) options.push_back({t, nullptr});
    // Keeps the chosen index where it still exists and clamps it otherwise, without notifying:
    // index 4 with two new texts becomes 1.
    SetValueWithoutNotify(value_);
}

void Dropdown::ClearOptions() {
    options.clear();
    value_ = 0;
    RefreshShownValue();
}

std::string Dropdown::shownText() const {
    // options is public and can shrink without value_ being updated, so the index is checked on
    // each read.
    if (value_ < 0 || value_ >= static_cast<int>(options.size())) return "";
    return options[static_cast<size_t>(value_)].text;
}

void Dropdown::RefreshShownValue() {
    if (Text* t = captionText.get()) t->setText(shownText());
}

// ---------------- table widget ----------------

void TableWidget::ResetTable() {
    columns.clear();
    rows.clear();
    onSelect_ = {};
    onHeaderClick_ = {};
    onChange_ = {};
    headerSprites_.clear();
    headerIcons_ = false;
    rendering_ = false;
    selectedRow_ = selectedColumn_ = -1;
    if (Node* b = body_.get()) Object::DestroyImmediate(b);
    body_.reset();
}

// The returned reference points into the columns vector; finish using it before adding another
// column, which may move the elements.
TableWidget::Column& TableWidget::AddTextColumn(const std::string& name, const std::string& footer, float minW,
                                                float maxW) {
    columns.push_back({name, footer, minW, maxW, ""});
    return columns.back();
}

void TableWidget::Initialize(SelectCallback onSelect, std::vector<Ref<Sprite>> headerSprites, bool headerIcons,
                             HeaderClickCallback onHeaderClick) {
    onSelect_ = std::move(onSelect);
    headerSprites_ = std::move(headerSprites);
    headerIcons_ = headerIcons;
    onHeaderClick_ = std::move(onHeaderClick);
}

void TableWidget::StartRenderEngine() {
    if (!node()) return;
    // A repeated call replaces the earlier body. The cells copy the row texts as they are now, so
    // later changes to rows appear after another build.
    if (Node* b = body_.get()) Object::DestroyImmediate(b);
    Node* b = Node::Create("TableBody", node());
    body_ = b;
    for (const Row& r : rows) {
        Node* rn = Node::Create(r.id, b);
        for (size_t i = 0; i < r.elements.size(); ++i) {
            // Elements beyond the declared columns get a name from their index, such as "Column2"
            // for the third.
            Node* cell = Node::Create(i < columns.size() ? columns[i].name : "Column" + std::to_string(i), rn);
            cell->AddComponent<Text>()->setText(r.elements[i]);
        }
    }
    rendering_ = true;
}

void TableWidget::ClickHeader(int column) {
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    // The callback gets a mutable column, so it can change the header icon, for example.
    if (onHeaderClick_) onHeaderClick_(&columns[static_cast<size_t>(column)]);
}

void TableWidget::SelectCell(int row, int column) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    selectedRow_ = row;
    // An out-of-range column selects the whole row, and the callback then receives a null column.
    // The selection is stored first, so the callback can read it from the widget.
    selectedColumn_ = (column >= 0 && column < static_cast<int>(columns.size())) ? column : -1;
    if (onSelect_)
        onSelect_(&rows[static_cast<size_t>(row)],
                  selectedColumn_ >= 0 ? &columns[static_cast<size_t>(selectedColumn_)] : nullptr);
}

void TableWidget::EditCell(int row, int column, const std::string& text) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0) return;
    Row& r = rows[static_cast<size_t>(row)];
    // Pads short rows with empty strings: editing column 4 of a two-element row grows it to five.
    if (column >= static_cast<int>(r.elements.size())) r.elements.resize(static_cast<size_t>(column) + 1);
    std::string old = r.elements[static_cast<size_t>(column)];
    r.elements[static_cast<size_t>(column)] = text;
    // Writing the same text reports nothing. An element beyond the declared columns is reported
    // with a null column.
    if (onChange_ && old != text)
        onChange_(&r, column < static_cast<int>(columns.size()) ? &columns[static_cast<size_t>(column)] : nullptr,
                  old, text);
}

bool TableWidget::MoveSelectionDown() {
    // Checks for a next row before moving, so the selection stays on the last row; the selected
    // column is kept.
    if (selectedRow_ < 0 || selectedRow_ + 1 >= static_cast<int>(rows.size())) return false;
    ++selectedRow_;
    return true;
}

}  // namespace engine
