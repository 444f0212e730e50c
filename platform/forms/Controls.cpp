/*
 * Implements the form controls that a scripted user drives: each control keeps its own value
 * (text, list entries and selection, check state, tabs, tree nodes), raises its events when that
 * value changes, and renders itself as a short State string. A user action goes first to
 * CheckUser, which returns an empty string when the control accepts it or a sentence saying why
 * not. It then goes to DoUser, which changes the state and raises the events; the DoUser overrides
 * look up the entry, tab or node again and expect that CheckUser accepted it. Typing runs through
 * TypeText or PressKey into KeyTyped, which TextBox and ComboBox override to edit their text.
 */
#include "platform/forms/Controls.h"

#include <algorithm>
#include <cmath>

#include "platform/automation/Error.h"
#include "platform/forms/Form.h"
#include "platform/forms/UserAction.h"
#include "platform/forms/UserDriver.h"
#include "platform/os/Windows1252.h"

namespace platform::forms {

using platform::automation::Err;

namespace {

// Raises the error with a fixed description looked up from its number; a number the switch does
// not list gets an empty description.
void RaiseError(int32_t number) {
    Err().Raise(number, "", [&]() -> std::string {
        switch (number) {
        case errors::InvalidPropertyValue: return "Invalid property value";
        case errors::InvalidPropertyIndex: return "Invalid property array index";
        case errors::TextReadOnly: return "'Text' property is read-only";
        case errors::IndexOutOfBounds: return "Index out of bounds";
        case errors::ElementNotFound: return "Element not found";
        case errors::KeyNotUnique: return "Key is not unique in collection";
        default: return "";
        }
    }());
}

// Splits UTF-8 text into characters; a stray byte stands for itself.
std::vector<std::pair<uint32_t, std::string>> Characters(const std::string& text) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte's high bits: 0xxxxxxx is one byte, 110xxxxx
        // two, 1110xxxx three, 11110xxx four; any other lead, such as a lone continuation byte,
        // counts as one.
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 1;
        // A sequence cut off by the end of the text falls back to a single byte, so the loop never
        // reads past the end.
        if (i + length > text.size()) length = 1;
        // A multi-byte lead keeps only its payload bits, then each following byte adds six: for C3
        // A9 the mask is 0x1F, giving 0x03, then (0x03 << 6) | 0x29 = 0xE9. A single byte, even a
        // stray one, is its own code point.
        uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Each entry keeps the original bytes as well, so callers can pass the character on
        // unchanged.
        out.emplace_back(cp, text.substr(i, length));
        i += length;
    }
    return out;
}

// Removes one whole UTF-8 character, not one byte: it backs up over continuation bytes (10xxxxxx)
// to the lead byte and erases from there; if it reaches index 0 the text is emptied.
void PopLastCharacter(std::string& text) {
    if (text.empty()) return;
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.erase(end);
}

// The text after a typed key, or the text unchanged for keys that edit nothing (Enter, Escape).
std::string EditedText(const std::string& current, bool& selectAll, int16_t keyAscii,
                       const std::string& typed) {
    // This early return leaves selectAll as it was, so a replacing Type still replaces on the next
    // printable key.
    if (keyAscii != vbKeyBack && keyAscii < 32) return current;
    // With everything selected the key replaces the whole text: Backspace clears it, and a
    // character leaves just that character, e.g. current "abc" and typed "x" give "x".
    std::string text = selectAll ? std::string() : current;
    if (keyAscii == vbKeyBack) {
        if (!selectAll) PopLastCharacter(text);
    } else {
        text += typed;
    }
    // Only the first edit replaces; later keys append to or delete from the new text.
    selectAll = false;
    return text;
}

// Verb phrase for the refusal sentence built by Control::CheckUser, as in "cannot tick " followed
// by the control's name.
std::string Verb(UserAction::Kind kind) {
    switch (kind) {
    case UserAction::Kind::Type: return "type into";
    case UserAction::Kind::Append: return "type into";
    case UserAction::Kind::Pick: return "pick an entry of";
    case UserAction::Kind::Tick: return "tick";
    case UserAction::Kind::Untick: return "untick";
    case UserAction::Kind::Choose: return "choose";
    case UserAction::Kind::Click: return "click";
    case UserAction::Kind::DblClick: return "double-click";
    case UserAction::Kind::Tab: return "pick a tab of";
    case UserAction::Kind::Node: return "pick a node of";
    case UserAction::Kind::Key: return "press a key on";
    case UserAction::Kind::Focus: return "move the focus to";
    default: return "act on";
    }
}

// Quotes the text and prefixes a star when it is selected or current; the list, tab and tree
// states all use this mark.
std::string Marked(bool mark, const std::string& text) {
    return (mark ? "*" : "") + Quote(text);
}

// Whole values print without decimals (3.0 gives "3"); others use std::to_string's six decimals
// with the trailing zeros dropped, so 2.5 gives "2.500000" and then "2.5".
std::string Number(float value) {
    if (std::floor(value) == value) return std::to_string(static_cast<long long>(value));
    std::string text = std::to_string(value);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    return text;
}

} // namespace

// --- Control -------------------------------------------------------------------------------------------

Control::Control(Form& form, std::string name, Frame* container)
    : form_(form), name_(std::move(name)), container_(container) {
    // Each control is announced to its form on construction and withdrawn again in the destructor.
    form_.Register(this);
}

Control::~Control() {
    form_.Unregister(this);
}

// Enabled only if this control and every enclosing frame are enabled; the check recurses up the
// container chain.
bool Control::EffectiveEnabled() const {
    return Enabled && (!container_ || container_->EffectiveEnabled());
}

bool Control::EffectiveVisible() const {
    // Non-visual controls are never visible; otherwise the chain of frames is walked up, and the
    // outermost one defers to the form's own visibility.
    return IsVisual() && Visible && (container_ ? container_->EffectiveVisible() : form_.Visible());
}

// Returns an empty string when the action is allowed, otherwise a sentence naming what cannot be
// done.
std::string Control::CheckUser(const UserAction& action) const {
    using K = UserAction::Kind;
    // A double-click is accepted on any control whose check falls through to here; keys and focus
    // only where CanFocus holds.
    if (action.kind == K::DblClick) return "";
    if ((action.kind == K::Key || action.kind == K::Focus) && CanFocus()) return "";
    std::string hint;
    // The hints point a plain click on a check box or option button to the action kinds those
    // controls accept.
    if (action.kind == K::Click && dynamic_cast<const CheckBox*>(this)) hint = " (tick or untick it)";
    if (action.kind == K::Click && dynamic_cast<const OptionButton*>(this)) hint = " (choose it)";
    // E.g. a Click on a check box gives "cannot click", the name, ", a", the kind name and " (tick
    // or untick it)".
    return "cannot " + Verb(action.kind) + " " + name_ + ", a " + KindName() + hint;
}

void Control::DoUser(const UserAction& action) {
    // The base handles only keys and double-clicks; other kinds are ignored here, because
    // subclasses handle their own kinds before deferring.
    switch (action.kind) {
    case UserAction::Kind::Key: PressKey(action.keyCode, action.keyAscii); break;
    case UserAction::Kind::DblClick: Raise(DblClick); break;
    default: break;
    }
}

// Default for controls that hold no text: a typed character has no effect beyond the key events.
void Control::KeyTyped(int16_t, const std::string&) {}

// Simulates a key stroke as KeyDown, KeyPress, KeyUp. KeyDown and KeyUp get copies, so their
// changes to the code are dropped. KeyPress may change the character or set it to 0 to swallow it;
// only a surviving character reaches KeyTyped, re-encoded from the possibly changed code. A
// keyAscii of 0 skips KeyPress and KeyTyped.
void Control::PressKey(int16_t keyCode, int16_t keyAscii) {
    int16_t down = keyCode;
    if (KeyDown) KeyDown(down, 0);
    if (keyAscii != 0) {
        int16_t key = keyAscii;
        if (KeyPress) KeyPress(key);
        if (key != 0) KeyTyped(key, platform::os::Utf8Of(static_cast<uint16_t>(key)));
    }
    int16_t up = keyCode;
    if (KeyUp) KeyUp(up, 0);
}

void Control::TypeText(const std::string& text) {
    // Typing text sends only KeyPress for each character, never KeyDown or KeyUp.
    for (const auto& [cp, typed] : Characters(text)) {
        // Handlers see the key as the ANSI code page has it; characters beyond it arrive as they are.
        int16_t original = static_cast<int16_t>(cp <= 0x7FFF ? cp : '?');
        int16_t key = original;
        if (KeyPress) KeyPress(key);
        if (key == 0) continue;
        // If the handler left the key alone the original bytes pass through, so 'é' (code 0xE9) or
        // a character above 0x7FFF (shown to handlers as '?') keeps its own encoding; a changed
        // key is re-encoded from its new code.
        KeyTyped(key, key == original ? typed : platform::os::Utf8Of(static_cast<uint16_t>(key)));
    }
}

// --- simple controls ----------------------------------------------------------------------------------

std::string Label::State() const {
    return Quote(Caption);
}

std::string Frame::State() const {
    return Quote(Caption);
}

std::string CommandButton::State() const {
    // A button that is both default and cancel gives the quoted caption followed by " default
    // cancel".
    return Quote(Caption) + (Default ? " default" : "") + (Cancel ? " cancel" : "");
}

std::string CommandButton::CheckUser(const UserAction& action) const {
    // A plain click is the one kind a button accepts itself; everything else, keys and
    // double-clicks included, goes through the base rules.
    return action.kind == UserAction::Kind::Click ? "" : Control::CheckUser(action);
}

void CommandButton::DoUser(const UserAction& action) {
    // Enter and Space on a button act as a click and return early, so no KeyDown, KeyPress or
    // KeyUp events fire for them.
    bool pressed = action.kind == UserAction::Kind::Key &&
                   (action.keyAscii == vbKeyReturn || action.keyAscii == vbKeySpace);
    if (action.kind == UserAction::Kind::Click || pressed) {
        Raise(Click);
        return;
    }
    Control::DoUser(action);
}

void TextBox::SetText(std::string text) {
    // Change is raised only on a real change; assigning the same text is silent.
    if (text == text_) return;
    text_ = std::move(text);
    Raise(Change);
}

std::string TextBox::DisplayText() const {
    if (PasswordChar.empty()) return text_;
    std::string masked;
    // Masks per character, not per byte: "héllo" with "*" gives five stars, though é takes two
    // bytes.
    for (size_t i = 0; i < Characters(text_).size(); ++i)
        masked += PasswordChar;
    return masked;
}

std::string TextBox::State() const {
    return Quote(DisplayText());
}

std::string TextBox::CheckUser(const UserAction& action) const {
    using K = UserAction::Kind;
    return action.kind == K::Type || action.kind == K::Append ? "" : Control::CheckUser(action);
}

void TextBox::DoUser(const UserAction& action) {
    using K = UserAction::Kind;
    if (action.kind != K::Type && action.kind != K::Append) return Control::DoUser(action);
    // Type replaces the existing text, so selectAll_ is raised for the first key; an empty box has
    // nothing to select, and Append never selects.
    selectAll_ = action.kind == K::Type && !text_.empty();
    if (selectAll_ && action.text.empty()) SetText(""); // select all, Delete
    TypeText(action.text);
    // Cleared again for the case where no key used it, e.g. when every KeyPress was swallowed.
    selectAll_ = false;
}

void TextBox::KeyTyped(int16_t keyAscii, const std::string& typed) {
    // Each surviving key is applied to the current text, so every character raises its own Change.
    SetText(EditedText(text_, selectAll_, keyAscii, typed));
}

void CheckBox::SetValue(int16_t value) {
    // Values outside vbUnchecked..vbGrayed raise an error and leave the value unchanged; a real
    // change raises Click, whether code or the user set it.
    if (value < vbUnchecked || value > vbGrayed) {
        RaiseError(errors::InvalidPropertyValue);
        return;
    }
    if (value == value_) return;
    value_ = value;
    Raise(Click);
}

std::string CheckBox::State() const {
    return Quote(Caption) + (value_ == vbChecked ? " [x]" : value_ == vbGrayed ? " [-]" : " [ ]");
}

std::string CheckBox::CheckUser(const UserAction& action) const {
    using K = UserAction::Kind;
    // Ticking a grayed box is allowed; only an already ticked one is refused.
    if (action.kind == K::Tick) return value_ == vbChecked ? Name() + " is ticked already" : "";
    if (action.kind == K::Untick) return value_ == vbUnchecked ? Name() + " is not ticked" : "";
    return Control::CheckUser(action);
}

void CheckBox::DoUser(const UserAction& action) {
    using K = UserAction::Kind;
    if (action.kind == K::Tick) return SetValue(vbChecked);
    if (action.kind == K::Untick) return SetValue(vbUnchecked);
    if (action.kind == K::Key && action.keyAscii == vbKeySpace) {
        // Space toggles: unchecked and grayed both become checked, and checked becomes unchecked.
        SetValue(value_ == vbChecked ? vbUnchecked : vbChecked);
        return;
    }
    Control::DoUser(action);
}

void OptionButton::SetValue(bool value) {
    // Clearing is silent and leaves the other buttons as they are.
    if (!value) {
        value_ = false;
        return;
    }
    if (value_) return;
    // Option buttons of the same form with the same container form one group; the others in it are
    // cleared directly, without a Click of their own.
    for (Control* control : Parent().Controls()) {
        auto* other = dynamic_cast<OptionButton*>(control);
        if (other && other != this && other->Container() == Container()) other->value_ = false;
    }
    value_ = true;
    Raise(Click);
}

std::string OptionButton::State() const {
    return Quote(Caption) + (value_ ? " (o)" : " ( )");
}

std::string OptionButton::CheckUser(const UserAction& action) const {
    return action.kind == UserAction::Kind::Choose ? "" : Control::CheckUser(action);
}

void OptionButton::DoUser(const UserAction& action) {
    if (action.kind != UserAction::Kind::Choose) return Control::DoUser(action);
    // The user's click on the selected button still is a click.
    if (value_)
        Raise(Click);
    else
        SetValue(true);
}

// --- lists ------------------------------------------------------------------------------------------

void ListControl::AddItem(std::string item, int index) {
    // An index of -1 appends; an index equal to ListCount is also allowed and appends too.
    if (index < -1 || index > ListCount()) {
        Err().Raise(errors::InvalidProcedureCall);
        return;
    }
    size_t at = index == -1 ? items_.size() : static_cast<size_t>(index);
    items_.insert(items_.begin() + static_cast<long>(at), std::move(item));
    // selected_ stays parallel to items_, one mark per entry.
    selected_.insert(selected_.begin() + static_cast<long>(at), false);
    // The current entry keeps pointing at the same item: with listIndex_ 2, inserting at 1 or 2
    // moves it to 3, while inserting at 3 leaves it.
    if (listIndex_ >= 0 && static_cast<int>(at) <= listIndex_) ++listIndex_;
}

void ListControl::RemoveItem(int index) {
    if (index < 0 || index >= ListCount()) {
        Err().Raise(errors::InvalidProcedureCall);
        return;
    }
    items_.erase(items_.begin() + index);
    selected_.erase(selected_.begin() + index);
    // Removing the current entry leaves nothing current, without an event; removing an entry above
    // it shifts it up by one.
    if (index == listIndex_)
        listIndex_ = -1;
    else if (index < listIndex_)
        --listIndex_;
}

void ListControl::Clear() {
    // Entries, marks and the current index are cleared together so they stay in step.
    items_.clear();
    selected_.clear();
    listIndex_ = -1;
}

std::string ListControl::List(int index) const {
    if (index < 0 || index >= ListCount()) {
        RaiseError(errors::InvalidPropertyIndex);
        return "";
    }
    return items_[static_cast<size_t>(index)];
}

void ListControl::SetList(int index, std::string item) {
    if (index < 0 || index >= ListCount()) {
        RaiseError(errors::InvalidPropertyIndex);
        return;
    }
    items_[static_cast<size_t>(index)] = std::move(item);
}

void ListControl::SetListIndex(int index) {
    if (index < -1 || index >= ListCount()) {
        RaiseError(errors::InvalidPropertyValue);
        return;
    }
    // Only a change counts, and only selecting an entry raises Click; going to -1 is silent.
    if (index == listIndex_) return;
    listIndex_ = index;
    if (index >= 0) Raise(Click);
}

int ListControl::FindEntry(std::string_view text) const {
    // Exact, case-sensitive match; the first of several equal entries wins.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == text) return static_cast<int>(i);
    return -1;
}

int ListControl::PickedEntry(const UserAction& action) const {
    // An index, when given, decides alone: an index past the end gives -1 without trying the text.
    if (action.index >= 0) return action.index < ListCount() ? action.index : -1;
    return FindEntry(action.text);
}

std::string ListControl::CheckUser(const UserAction& action) const {
    if (action.kind != UserAction::Kind::Pick) return Control::CheckUser(action);
    if (PickedEntry(action) >= 0) return "";
    // The message names the index or the text, whichever one the action used.
    if (action.index >= 0) return Name() + " has no entry #" + std::to_string(action.index);
    return Name() + " has no entry " + Quote(action.text);
}

std::string ListControl::ItemsState() const {
    std::string out = "[";
    for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ", ";
        // An entry is starred when it is marked in a multi-select list or when it is the current
        // entry.
        out += Marked(selected_[i] || static_cast<int>(i) == listIndex_, items_[i]);
    }
    return out + "]";
}

void ComboBox::SetText(std::string text) {
    // A drop-down list accepts only text equal to one of its entries and selects that entry,
    // raising Click through SetListIndex but not Change; any other text raises the read-only
    // error.
    if (Style == vbComboDropdownList) {
        int entry = FindEntry(text);
        if (entry < 0) {
            RaiseError(errors::TextReadOnly);
            return;
        }
        SetListIndex(entry);
        return;
    }
    if (text == text_) return;
    text_ = std::move(text);
    // Free text that no longer equals the current entry drops the selection silently.
    if (listIndex_ >= 0 && items_[static_cast<size_t>(listIndex_)] != text_) listIndex_ = -1;
    Raise(Change);
}

void ComboBox::SetListIndex(int index) {
    if (index < -1 || index >= ListCount()) {
        RaiseError(errors::InvalidPropertyValue);
        return;
    }
    if (index == listIndex_) return;
    listIndex_ = index;
    // Selecting copies the entry into the text and -1 clears it; neither raises Change.
    text_ = index >= 0 ? items_[static_cast<size_t>(index)] : std::string();
    if (index >= 0) Raise(Click);
}

void ComboBox::Clear() {
    ListControl::Clear();
    text_.clear();
}

std::string ComboBox::State() const {
    return Quote(text_) + " " + ItemsState() + (Style == vbComboDropdownList ? " list" : "");
}

std::string ComboBox::CheckUser(const UserAction& action) const {
    using K = UserAction::Kind;
    // Typing is refused only in the drop-down list style.
    if (action.kind == K::Type || action.kind == K::Append)
        return Style == vbComboDropdownList ? Name() + " is a drop-down list; pick one of its entries" : "";
    return ListControl::CheckUser(action);
}

void ComboBox::DoUser(const UserAction& action) {
    using K = UserAction::Kind;
    if (action.kind == K::Pick) {
        // Choosing from the drop-down is a click even when the entry was selected already.
        int entry = PickedEntry(action);
        listIndex_ = entry;
        text_ = items_[static_cast<size_t>(entry)];
        Raise(Click);
        return;
    }
    // Typing works as in TextBox::DoUser: Type replaces, Append adds, and an empty Type clears.
    if (action.kind != K::Type && action.kind != K::Append) return Control::DoUser(action);
    selectAll_ = action.kind == K::Type && !text_.empty();
    if (selectAll_ && action.text.empty()) SetText("");
    TypeText(action.text);
    selectAll_ = false;
}

void ComboBox::KeyTyped(int16_t keyAscii, const std::string& typed) {
    // Goes through SetText, so in a drop-down list each key must produce an entry's text or it
    // raises the read-only error.
    SetText(EditedText(text_, selectAll_, keyAscii, typed));
}

bool ListBox::Selected(int index) const {
    if (index < 0 || index >= ListCount()) {
        RaiseError(errors::InvalidPropertyIndex);
        return false;
    }
    // A single-select list keeps no marks; being selected means being the current entry.
    return MultiSelect == vbMultiSelectNone ? index == listIndex_ : selected_[static_cast<size_t>(index)];
}

void ListBox::SetSelected(int index, bool selected) {
    if (index < 0 || index >= ListCount()) {
        RaiseError(errors::InvalidPropertyIndex);
        return;
    }
    if (MultiSelect == vbMultiSelectNone) {
        // Without multi-select, selecting moves the current entry (with Click), and deselecting
        // the current one clears it silently.
        if (selected)
            SetListIndex(index);
        else if (index == listIndex_)
            listIndex_ = -1;
        return;
    }
    // In multi-select mode a real change of the mark also makes that entry current and raises
    // Click.
    if (selected_[static_cast<size_t>(index)] == selected) return;
    selected_[static_cast<size_t>(index)] = selected;
    listIndex_ = index;
    Raise(Click);
}

int ListBox::SelCount() const {
    if (MultiSelect == vbMultiSelectNone) return listIndex_ >= 0 ? 1 : 0;
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

std::string ListBox::Text() const {
    // A list box's text is the current entry, or empty when there is none.
    return listIndex_ >= 0 ? items_[static_cast<size_t>(listIndex_)] : std::string();
}

void ListBox::SetListIndex(int index) {
    // In a multi-select list the index is only the current entry; the marks stay as they are.
    ListControl::SetListIndex(index);
}

void ListBox::Clear() {
    ListControl::Clear();
}

std::string ListBox::State() const {
    // The multi-select state stars only marked entries, not the current one, and ends with "
    // multi".
    if (MultiSelect == vbMultiSelectNone) return ItemsState();
    std::string out = "[";
    for (size_t i = 0; i < items_.size(); ++i)
        out += (i ? ", " : "") + Marked(selected_[i], items_[i]);
    return out + "] multi";
}

void ListBox::DoUser(const UserAction& action) {
    if (action.kind != UserAction::Kind::Pick) return Control::DoUser(action);
    int entry = PickedEntry(action);
    // MouseDown fires before the selection changes, with the left button and zeros for the other
    // arguments.
    if (MouseDown) MouseDown(vbLeftButton, 0, 0, 0);
    // In multi-select mode each pick toggles the mark; in both modes the entry becomes current and
    // Click is raised, even for the same entry.
    if (MultiSelect != vbMultiSelectNone)
        selected_[static_cast<size_t>(entry)] = !selected_[static_cast<size_t>(entry)];
    listIndex_ = entry;
    Raise(Click);
}

// --- tab strip, status bar, progress bar, image list ------------------------------------------------------

Tab& TabCollection::Add(std::string caption, std::string key, std::string toolTipText) {
    auto tab = std::make_unique<Tab>();
    tab->Caption = std::move(caption);
    tab->Key = std::move(key);
    tab->ToolTipText = std::move(toolTipText);
    // Index is 1-based and equals the tab's position at the time it is added.
    tab->Index = Count() + 1;
    tabs_.push_back(std::move(tab));
    // The first tab added to an empty strip becomes selected; selected_ 0 means none.
    if (strip_.selected_ == 0) strip_.selected_ = 1;
    return *tabs_.back();
}

Tab& TabCollection::Item(int index) {
    if (index < 1 || index > Count()) {
        RaiseError(errors::IndexOutOfBounds);
        // An out-of-range index raises the error and returns a blank scratch tab, so the caller's
        // writes to it touch no real tab.
        detached_ = Tab{};
        return detached_;
    }
    return *tabs_[static_cast<size_t>(index - 1)];
}

void TabCollection::Clear() {
    tabs_.clear();
    strip_.selected_ = 0;
}

TabStrip::TabStrip(Form& form, std::string name, Frame* container)
    : Control(form, std::move(name), container), tabs_(*this) {}

Tab* TabStrip::SelectedItem() {
    // selected_ is 1-based, and 0 gives no tab.
    return selected_ ? tabs_.tabs_[static_cast<size_t>(selected_ - 1)].get() : nullptr;
}

void TabStrip::SelectTab(int index) {
    if (index < 1 || index > tabs_.Count()) {
        RaiseError(errors::IndexOutOfBounds);
        return;
    }
    // Click is raised only when the selection moves.
    if (index == selected_) return;
    selected_ = index;
    Raise(Click);
}

std::string TabStrip::State() const {
    std::string out = "[";
    for (const auto& tab : tabs_.tabs_)
        out += (tab->Index > 1 ? ", " : "") + Marked(tab->Index == selected_, tab->Caption);
    return out + "]";
}

int TabStrip::TabOf(const UserAction& action) const {
    // An explicit index must be within 1..Count; 0 or a number that is too large gives 0, meaning
    // no tab.
    if (action.index >= 0) return action.index >= 1 && action.index <= tabs_.Count() ? action.index : 0;
    // An exact caption wins over the match below that ignores '&' marks.
    for (const auto& tab : tabs_.tabs_)
        if (tab->Caption == action.text) return tab->Index;
    // The user sees no accelerator marks, so "Resources" names the tab "&Resources".
    for (const auto& tab : tabs_.tabs_) {
        std::string shown = tab->Caption;
        shown.erase(std::remove(shown.begin(), shown.end(), '&'), shown.end());
        if (shown == action.text) return tab->Index;
    }
    return 0;
}

std::string TabStrip::CheckUser(const UserAction& action) const {
    if (action.kind != UserAction::Kind::Tab) return Control::CheckUser(action);
    if (TabOf(action) > 0) return "";
    return Name() + " has no tab " +
           (action.index >= 0 ? "#" + std::to_string(action.index) : Quote(action.text));
}

void TabStrip::DoUser(const UserAction& action) {
    if (action.kind != UserAction::Kind::Tab) return Control::DoUser(action);
    // Choosing the tab that is already selected still raises Click, unlike SelectTab.
    selected_ = TabOf(action);
    Raise(Click);
}

StatusBar::StatusBar(Form& form, std::string name, Frame* container)
    : Control(form, std::move(name), container) {
    // A new status bar starts with one panel, so Panels(1) exists from the start.
    AddPanel();
}

Panel& StatusBar::Panels(int index) {
    if (index < 1 || index > PanelCount()) {
        RaiseError(errors::IndexOutOfBounds);
        // As with tabs, an invalid index gets a blank scratch panel after the error.
        detached_ = Panel{};
        return detached_;
    }
    return *panels_[static_cast<size_t>(index - 1)];
}

Panel& StatusBar::AddPanel(std::string text, std::string key) {
    auto panel = std::make_unique<Panel>();
    panel->Text = std::move(text);
    panel->Key = std::move(key);
    panel->Index = PanelCount() + 1;
    panels_.push_back(std::move(panel));
    return *panels_.back();
}

std::string StatusBar::DisplayText() const {
    // Simple style shows SimpleText and ignores the panels; otherwise the panel texts are joined
    // with " | ", e.g. "Ready | 3 items".
    if (Style == sbrSimple) return SimpleText;
    std::string out;
    for (const auto& panel : panels_)
        out += (panel->Index > 1 ? " | " : "") + panel->Text;
    return out;
}

std::string StatusBar::State() const {
    return Quote(DisplayText());
}

void ProgressBar::SetValue(float value) {
    // Min and Max themselves are allowed; setting the value raises no event.
    if (value < Min || value > Max) {
        RaiseError(errors::InvalidPropertyValue);
        return;
    }
    value_ = value;
}

std::string ProgressBar::DisplayText() const {
    return Number(value_);
}

std::string ProgressBar::State() const {
    // E.g. value 25, Min 0 and Max 100 give "25 of 0..100".
    return Number(value_) + " of " + Number(Min) + ".." + Number(Max);
}

int ImageList::Add(std::string key) {
    // Returns the new image's 1-based index, which is the count after adding.
    keys_.push_back(std::move(key));
    return Count();
}

std::string ImageList::State() const {
    return std::to_string(Count()) + " images";
}

// --- tree view --------------------------------------------------------------------------------------

const std::vector<Node*>& Node::Siblings() const {
    // Top-level nodes count as siblings of one another through the collection's roots_ list.
    return parent_ ? parent_->children_ : owner_->roots_;
}

int Node::Index() const {
    // Index is the 1-based creation position in nodes_, not the display position; it is 0 for a
    // node the collection does not hold.
    const auto& all = owner_->nodes_;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == this) return static_cast<int>(i) + 1;
    return 0;
}

Node* Node::Next() const {
    const auto& siblings = Siblings();
    auto at = std::find(siblings.begin(), siblings.end(), this);
    return at + 1 < siblings.end() ? *(at + 1) : nullptr;
}

Node* Node::Previous() const {
    const auto& siblings = Siblings();
    auto at = std::find(siblings.begin(), siblings.end(), this);
    return at != siblings.begin() ? *(at - 1) : nullptr;
}

Node* Node::FirstSibling() const {
    // For a node in the tree the list holds at least the node itself, so front and back exist.
    return Siblings().front();
}

Node* Node::LastSibling() const {
    return Siblings().back();
}

Node* Node::Root() const {
    const Node* node = this;
    while (node->parent_)
        node = node->parent_;
    return const_cast<Node*>(node);
}

bool Node::Selected() const {
    return owner_->tree_.SelectedItem() == this;
}

Node* NodeCollection::Add(const std::string& relative, int16_t relationship, std::string key,
                          std::string text, int image) {
    // An empty relative key adds a top-level node; a key that names no node raises
    // ElementNotFound.
    if (relative.empty())
        return Add(static_cast<Node*>(nullptr), relationship, std::move(key), std::move(text), image);
    Node* anchor = Find(relative);
    if (!anchor) {
        RaiseError(errors::ElementNotFound);
        return nullptr;
    }
    return Add(anchor, relationship, std::move(key), std::move(text), image);
}

Node* NodeCollection::Add(Node* relative, int16_t relationship, std::string key, std::string text,
                          int image) {
    // Empty keys may repeat, since Find never matches an empty key.
    if (!key.empty() && Find(key)) {
        RaiseError(errors::KeyNotUnique);
        return nullptr;
    }
    // A relative that belongs to another tree's collection is refused.
    if (relative && relative->owner_ != this) {
        RaiseError(errors::ElementNotFound);
        return nullptr;
    }
    // The relationship is checked only when there is a relative; without one the node is appended
    // to the roots whatever the value.
    if (relative && (relationship < tvwFirst || relationship > tvwChild)) {
        Err().Raise(errors::InvalidProcedureCall);
        return nullptr;
    }
    auto owned = std::make_unique<Node>();
    Node* node = owned.get();
    node->owner_ = this;
    node->key_ = std::move(key);
    node->Text = std::move(text);
    node->Image = image;
    if (!relative) {
        roots_.push_back(node);
    } else if (relationship == tvwChild) {
        node->parent_ = relative;
        relative->children_.push_back(node);
    } else {
        // A sibling relationship gives the node the relative's parent and places it beside the
        // relative in that list: with siblings A, B and relative A, tvwNext gives A, N, B and
        // tvwPrevious gives N, A, B.
        node->parent_ = relative->parent_;
        auto& siblings = relative->parent_ ? relative->parent_->children_ : roots_;
        auto at = std::find(siblings.begin(), siblings.end(), relative);
        switch (relationship) {
        case tvwFirst: siblings.insert(siblings.begin(), node); break;
        case tvwLast: siblings.push_back(node); break;
        case tvwNext: siblings.insert(at + 1, node); break;
        case tvwPrevious: siblings.insert(at, node); break;
        }
    }
    // nodes_ owns every node in creation order; roots_ and children_ hold plain pointers into it.
    nodes_.push_back(std::move(owned));
    return node;
}

Node* NodeCollection::Item(int index) const {
    if (index < 1 || index > Count()) {
        RaiseError(errors::IndexOutOfBounds);
        return nullptr;
    }
    return nodes_[static_cast<size_t>(index - 1)].get();
}

Node* NodeCollection::Item(std::string_view key) const {
    Node* node = Find(key);
    if (!node) RaiseError(errors::ElementNotFound);
    return node;
}

Node* NodeCollection::Find(std::string_view key) const {
    if (key.empty()) return nullptr;
    for (const auto& node : nodes_)
        if (node->key_ == key) return node.get();
    return nullptr;
}

void NodeCollection::Detach(Node* node) {
    // Children are detached first, from a copy of the list because each call erases from it, while
    // the parent still exists for them to unlink from.
    for (Node* child : std::vector<Node*>(node->children_))
        Detach(child);
    // Removing the selected node leaves the tree with no selection.
    if (tree_.selected_ == node) tree_.selected_ = nullptr;
    auto& siblings = node->parent_ ? node->parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    // Erasing the owning pointer destroys the node, so this step comes last.
    nodes_.erase(
        std::remove_if(nodes_.begin(), nodes_.end(), [&](const auto& owned) { return owned.get() == node; }),
        nodes_.end());
}

void NodeCollection::Remove(std::string_view key) {
    // An unknown key raises ElementNotFound through Item and removes nothing.
    if (Node* node = Item(key)) Detach(node);
}

void NodeCollection::Clear() {
    roots_.clear();
    // The pointer lists are cleared together with the owners, so nothing keeps pointing at
    // destroyed nodes.
    nodes_.clear();
    tree_.selected_ = nullptr;
}

std::vector<Node*> NodeCollection::InDisplayOrder() const {
    std::vector<Node*> out;
    // Depth-first, each parent before its children: roots A (children B, C) and D give A, B, C, D.
    std::function<void(const std::vector<Node*>&)> walk = [&](const std::vector<Node*>& level) {
        for (Node* node : level) {
            out.push_back(node);
            walk(node->children_);
        }
    };
    walk(roots_);
    return out;
}

TreeView::TreeView(Form& form, std::string name, Frame* container)
    : Control(form, std::move(name), container), nodes_(*this) {}

std::string TreeView::State() const {
    std::string out = std::to_string(nodes_.Count()) + " nodes";
    if (selected_) out += ", selected " + Quote(selected_->Key());
    return out;
}

std::vector<std::string> TreeView::Details() const {
    std::vector<std::string> lines;
    for (Node* node : nodes_.InDisplayOrder()) {
        int depth = 0;
        // Depth counts the parents above the node; each level indents by two spaces.
        for (Node* up = node->Parent(); up; up = up->Parent())
            ++depth;
        lines.push_back(std::string(static_cast<size_t>(2 * depth), ' ') +
                        Marked(node == selected_, node->Key()) + " " + Quote(node->Text));
    }
    return lines;
}

Node* TreeView::NodeOf(const UserAction& action) const {
    // A key match comes first; otherwise the first node in display order whose text matches.
    if (Node* node = nodes_.Find(action.text)) return node;
    for (Node* node : nodes_.InDisplayOrder())
        if (node->Text == action.text) return node;
    return nullptr;
}

std::string TreeView::CheckUser(const UserAction& action) const {
    if (action.kind != UserAction::Kind::Node) return Control::CheckUser(action);
    return NodeOf(action) ? "" : Name() + " has no node " + Quote(action.text);
}

void TreeView::DoUser(const UserAction& action) {
    if (action.kind != UserAction::Kind::Node) return Control::DoUser(action);
    // The node exists once CheckUser has accepted the action; NodeClick fires before Click, even
    // when the node was already selected.
    Node* node = NodeOf(action);
    selected_ = node;
    if (NodeClick) NodeClick(*node);
    Raise(Click);
}

} // namespace platform::forms
