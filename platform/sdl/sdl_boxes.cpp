// The boxes and dialogs of the SDL window as ImGui modals: the information box ("OK"), the yes/no question
// and a dialog drawn from its DialogModel at its dialog-unit places, with the keyboard as the system's
// dialogs take it (Tab, arrows, space, Enter for the default button). Presses go to the model's press
// function outside the ImGui frame, so that it may open boxes of its own or resize the window.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/ui_language.h"

namespace sdl_ui {

namespace {

// The box whose popup ImGui has open.
struct Shown {
    uint32_t serial = 0;  // 0 none
    // ImGui's hash of the popup name; close_ended_box() compares it with the popup stack, so as
    // not to close a menu by mistake.
    ImGuiID id = 0;
} shown;

// Whether the control can take the keyboard: an enabled one of the five kinds listed. Labels,
// group boxes and fields fall to the default.
bool focusable(const platform::DialogControl& control) {
    if (!control.enabled) return false;
    switch (control.kind) {
    case platform::ControlKind::Button:
    case platform::ControlKind::CheckBox:
    case platform::ControlKind::RadioButton:
    case platform::ControlKind::ListItem:
    case platform::ControlKind::DropDown: return true;
    default: return false;
    }
}

// Checks the range as well as the kind, so a walk along a run may step one past either end of the
// array.
bool is_radio(const platform::DialogModel& model, int i) {
    return i >= 0 && i < model.controlCount && model.controls[i].kind == platform::ControlKind::RadioButton;
}

// A tab stop: a focusable control, and of a run of radio buttons only the ticked one (or the first).
bool tab_stop(const platform::DialogModel& model, int i) {
    const platform::DialogControl& control = model.controls[i];
    if (!focusable(control)) return false;
    if (control.kind != platform::ControlKind::RadioButton) return true;
    // A run is a stretch of neighbouring radio buttons, with nothing else marking a group: a
    // control of another kind between them starts a new one.
    int first = i;
    while (is_radio(model, first - 1)) --first;
    // A ticked but disabled button does not count, as focus could not rest on it.
    int ticked = -1;
    for (int k = first; is_radio(model, k); ++k) {
        if (model.controls[k].checked && model.controls[k].enabled) ticked = k;
    }
    // With radio buttons at 3, 4 and 5 and 4 ticked, only 4 is a stop. With none ticked it is 3;
    // if 3 is disabled, each enabled button of the run is a stop.
    return ticked >= 0 ? ticked == i : i == first || !focusable(model.controls[first]);
}

// Finds the tab stop after `from` in direction `step` (1 or -1), wrapping round the ends. A `from`
// of -1 with step 1 starts at control 0. The search may come back to `from` itself when it is the
// only stop; -1 means there is none.
int next_stop(const platform::DialogModel& model, int from, int step) {
    const int count = model.controlCount;
    if (count <= 0) return -1;
    for (int n = 1; n <= count; ++n) {
        // % keeps the sign of its left side, so count is added before the second %: from 0 with
        // step -1 and 5 controls gives -1, then 4.
        const int i = ((from + step * n) % count + count) % count;
        if (tab_stop(model, i)) return i;
    }
    return -1;
}

// Only records the answer. The popup itself is closed later, by the drawing functions in their
// frame or by close_ended_box().
void end_box(Box& box, int result) {
    box.ended = true;
    box.result = result;
}

// Presses control `index`: the model's press function decides whether the dialog closes.
void press(Box& box, int index) {
    platform::DialogModel& model = *box.model;
    if (index < 0 || index >= model.controlCount || !model.controls[index].enabled) return;
    box.focus = static_cast<int16_t>(index);
    const int16_t id = model.controls[index].id;
    // While the press runs the box is not swept away: its request (and the model) must outlive it.
    box.pressing = true;
    const bool ends = model.press == nullptr || model.press(model, id, model.context);
    box.pressing = false;
    if (ends) end_box(box, id);
}

// On a push button `checked` means the default one, which draw_dialog() outlines. The first
// enabled one wins; -1 if there is none.
int default_button(const platform::DialogModel& model) {
    for (int i = 0; i < model.controlCount; ++i) {
        const platform::DialogControl& control = model.controls[i];
        if (control.kind == platform::ControlKind::Button && control.checked && control.enabled) return i;
    }
    return -1;
}

// Counts the entries of a '\n'-separated list. A final '\n' ends the last entry and does not begin
// another: "a\nb" and "a\nb\n" both give 2, and "" gives 0.
int entry_count(const char* entries) {
    int count = 0;
    for (const char* at = entries; *at != '\0'; ++at) count += *at == '\n';
    if (entries[0] != '\0' && entries[std::strlen(entries) - 1] != '\n') ++count;
    return count;
}

// Copies entry `index` of a '\n'-separated list into out.
void entry_text(const char* entries, int index, char* out, size_t size) {
    // Skips `index` separators. An index past the end runs out of them and gives "", one of 0 or
    // below gives the first entry.
    const char* at = entries;
    for (int k = 0; k < index && at != nullptr; ++k) {
        at = std::strchr(at, '\n');
        if (at != nullptr) ++at;
    }
    if (at == nullptr) at = "";
    const char* end = std::strchr(at, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    // The entry is not terminated in the list, so its length goes in as the precision; snprintf
    // cuts it to `size` and adds the terminator.
    std::snprintf(out, size, "%.*s", static_cast<int>(length), at);
}

// Handles one key of a dialog. It runs outside drawing, so it calls press() directly, whereas
// clicks wait in pendingPress.
void dialog_key(Box& box, SDL_Keycode key, uint16_t modifiers) {
    platform::DialogModel& model = *box.model;
    // A press function may have disabled the focused control or changed the model since the last
    // key, so the focus is checked first and falls back to the first tab stop, or -1 if there is
    // none.
    if (box.focus < 0 || box.focus >= model.controlCount || !focusable(model.controls[box.focus])) {
        box.focus = static_cast<int16_t>(next_stop(model, -1, 1));
    }
    const int focus = box.focus;
    platform::DialogControl* control = focus >= 0 ? &model.controls[focus] : nullptr;
    // Label stands for "no focus" here: none of the branches below act on it.
    const platform::ControlKind kind = control != nullptr ? control->kind : platform::ControlKind::Label;
    const bool back = key == SDLK_UP || key == SDLK_LEFT;
    switch (key) {
    case SDLK_TAB:
        if (focus >= 0 || model.controlCount > 0) {
            box.focus = static_cast<int16_t>(next_stop(model, focus, (modifiers & KMOD_SHIFT) ? -1 : 1));
        }
        return;
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT:
        if (control == nullptr) return;
        // Up and Down change the entry of a drop-down list without opening it; Left and Right go
        // on to the focus move at the end of this case.
        if (kind == platform::ControlKind::DropDown && (key == SDLK_UP || key == SDLK_DOWN)) {
            const int count = entry_count(control->text);
            // Stops at the ends without wrapping: with 3 entries and entry 2 selected, Down gives
            // clamp(3, 0, 2) = 2, so nothing is pressed. For an empty list the upper bound is kept
            // at 0, as clamp needs it not below the lower one.
            const int wanted = std::clamp(control->selected + (back ? -1 : 1), 0, std::max(0, count - 1));
            if (wanted != control->selected) {
                control->selected = static_cast<int16_t>(wanted);
                // The selection is stored first, so that the press function finds the new entry in
                // the model.
                press(box, focus);
            }
            return;
        }
        if (kind == platform::ControlKind::RadioButton || kind == platform::ControlKind::ListItem) {
            // Within a run of the same kind, an arrow moves the choice as well as the focus.
            const int step = back ? -1 : 1;
            // Disabled controls are passed over, and the walk ends at the first control of another
            // kind or at the end of the array, without wrapping.
            for (int i = focus + step; i >= 0 && i < model.controlCount && model.controls[i].kind == kind; i += step) {
                if (model.controls[i].enabled) {
                    press(box, i);
                    return;
                }
            }
            return;
        }
        // On the other kinds an arrow moves the focus as Tab and Shift+Tab do.
        box.focus = static_cast<int16_t>(next_stop(model, focus, back ? -1 : 1));
        return;
    case SDLK_SPACE:
        // Space works as a click on the focused control; a drop-down list is left out, as its
        // presses come from choosing an entry.
        if (control != nullptr && kind != platform::ControlKind::DropDown) press(box, focus);
        return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // Enter presses the focused push button, or else the default one.
        if (control != nullptr && kind == platform::ControlKind::Button) {
            press(box, focus);
        } else if (const int fallback = default_button(model); fallback >= 0) {
            press(box, fallback);
        }
        return;
    case SDLK_ESCAPE:
        // Escape is the cancel command, id 2, when the dialog has such a button.
        for (int i = 0; i < model.controlCount; ++i) {
            // The search ends at the first such button. If it is disabled, press() refuses it and
            // Escape does nothing.
            if (model.controls[i].id == 2 && model.controls[i].kind == platform::ControlKind::Button) {
                press(box, i);
                return;
            }
        }
        return;
    default: return;
    }
}

// The outline of a focused control, as the system's dotted focus rectangle.
void focus_ring() {
    // Reads the rectangle of the item ImGui drew last, so this must be called right after the
    // control's own item.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), 0, 0, 1);
}

void draw_group_box(const ImVec2& at, const ImVec2& size, const char* text) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The frame's top line runs through the middle of the caption, so the frame starts half a
    // letter height below the control's top.
    const float half = ImGui::GetFontSize() * 0.5f;
    draw->AddRect(ImVec2(at.x, at.y + half), ImVec2(at.x + size.x, at.y + size.y), ImGui::GetColorU32(ImGuiCol_Border));
    if (text[0] == '\0') return;
    const ImVec2 textSize = ImGui::CalcTextSize(text);
    const ImVec2 textAt(at.x + 6, at.y);
    // A patch in the background colour breaks the frame line behind the caption. It has to come
    // after the frame and before the text, since later shapes cover earlier ones.
    draw->AddRectFilled(ImVec2(textAt.x - 2, textAt.y), ImVec2(textAt.x + textSize.x + 2, textAt.y + textSize.y),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
    draw->AddText(textAt, ImGui::GetColorU32(ImGuiCol_Text), text);
}

// Begins a box's modal popup; its caption is drawn in white on the caption's blue, as the system's.
bool begin_box(const char* name, ImGuiWindowFlags flags) {
    // ImGui draws the title bar inside BeginPopupModal, so white is needed only during that call;
    // it is popped before the contents are drawn in the normal text colour. EndPopup may be called
    // only when this returns true.
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool open = ImGui::BeginPopupModal(name, nullptr, flags);
    ImGui::PopStyleColor();
    return open;
}

// NoNav keeps ImGui's own keyboard navigation out of the boxes: their focus is Box::focus, moved
// by box_key(), and two focuses would compete.
const ImGuiWindowFlags BoxFlags =
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize;

// The panel of ours beside a dialog (the controls from `first` on), over everything with the foreground
// list, so that the dialog itself is drawn as it always was: right of the dialog where the window has
// room, else left of it, else beside the pointer as a tooltip is.
void draw_panel(const platform::DialogModel& model, int first, ImVec2 unit, ImVec2 dialogAt, ImVec2 dialogSize) {
    float width = 0, height = 0;
    for (int i = first; i < model.controlCount; ++i) {
        const platform::DialogControl& c = model.controls[i];
        width = std::max(width, (c.x + c.width + 2) * unit.x);
        height = std::max(height, (c.y + c.height + 2) * unit.y);
    }
    const ImGuiIO& io = ImGui::GetIO();
    const float top = static_cast<float>(menu_bar_height());
    ImVec2 at(dialogAt.x + dialogSize.x + 4, dialogAt.y);
    if (at.x + width > io.DisplaySize.x) at.x = dialogAt.x - width - 4;
    if (at.x < 0) {
        at = ImVec2(io.MousePos.x + 16, io.MousePos.y + 20);
        if (at.y + height > io.DisplaySize.y) at.y = io.MousePos.y - height - 8;
    }
    at.x = std::max(0.0f, std::min(at.x, io.DisplaySize.x - width));
    at.y = std::max(top, std::min(at.y, io.DisplaySize.y - height));
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(at, ImVec2(at.x + width, at.y + height), ImGui::GetColorU32(ImGuiCol_PopupBg));
    draw->AddRect(at, ImVec2(at.x + width, at.y + height), ImGui::GetColorU32(ImGuiCol_Border));
    for (int i = first; i < model.controlCount; ++i) {
        const platform::DialogControl& c = model.controls[i];
        const ImVec2 from(at.x + c.x * unit.x, at.y + c.y * unit.y);
        const ImVec2 to(from.x + c.width * unit.x, from.y + c.height * unit.y);
        if (c.kind == platform::ControlKind::Picture) {
            if (SDL_Texture* picture = dialog_picture(model)) {
                draw->AddImage(picture, from, to, ImVec2(0, 0),
                               ImVec2(static_cast<float>(model.pictureW) / platform::DialogModel::MaxPictureWidth,
                                      static_cast<float>(model.pictureH) / platform::DialogModel::MaxPictureHeight));
            } else {
                draw->AddRectFilled(from, to, IM_COL32(0, 0, 0, 255));
            }
        } else if (c.kind == platform::ControlKind::Label) {
            draw->AddText(nullptr, 0.0f, from, ImGui::GetColorU32(ImGuiCol_Text), c.text, nullptr, to.x - from.x);
        }
    }
}

void draw_dialog(Box& box, const char* name) {
    platform::DialogModel& model = *box.model;
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float titleHeight = ImGui::GetFontSize() + style.FramePadding.y * 2;
    float width = model.width, height = model.height;
    if (width <= 0 || height <= 0) {
        // As the controls need: their far edges and a margin of 5 units.
        for (int i = 0; i < model.controlCount; ++i) {
            const platform::DialogControl& c = model.controls[i];
            if (model.width <= 0) width = std::max(width, static_cast<float>(c.x + c.width + 5));
            if (model.height <= 0) height = std::max(height, static_cast<float>(c.y + c.height + 5));
        }
    }
    width = std::max(width, 40.0f);
    height = std::max(height, 20.0f);
    // Dialog units as the system computes them from the dialog's font: a quarter of the mean width of
    // its letters across, an eighth of its height down (about 1.7 and 1.5 pixels for IPAPGothic at 12
    // pixels). A dialog that would not fit the window is drawn smaller, its font with it.
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const float unitX = ImGui::CalcTextSize(Letters).x / 52.0f / 4.0f;
    const float unitY = ImGui::GetFontSize() / 8.0f;
    const float top = static_cast<float>(menu_bar_height());
    const float fit = std::min({1.0f, (io.DisplaySize.x - 4) / (width * unitX),
                                (io.DisplaySize.y - top - titleHeight - 4) / (height * unitY)});
    const ImVec2 unit(unitX * fit, unitY * fit);
    ImGui::SetNextWindowSize(ImVec2(width * unit.x + 2, height * unit.y + titleHeight + 1));
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, top + (io.DisplaySize.y - top) * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(1, 0));
    const bool open = begin_box(name, BoxFlags | ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar();
    if (!open) return;
    ImGui::SetWindowFontScale(fit);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float frameHeight = ImGui::GetFrameHeight();
    int16_t hovered = -1;  // the control under the pointer, for the model's point function
    // The pointer as SDL knows it from the window's own events (ImGui's may follow the screen's pointer
    // through a window position that no window manager confirmed).
    int pointerX = -1, pointerY = -1;
    SDL_GetMouseState(&pointerX, &pointerY);
    const int ownCount = model.panelFirst > 0 ? std::min<int>(model.panelFirst, model.controlCount) : model.controlCount;
    for (int i = 0; i < ownCount; ++i) {
        platform::DialogControl& c = model.controls[i];
        const ImVec2 at(origin.x + c.x * unit.x, origin.y + c.y * unit.y);
        const ImVec2 size(c.width * unit.x, c.height * unit.y);
        // Controls of one line height stand in the middle of their place, as the system draws them.
        const float middle = std::max(0.0f, (size.y - frameHeight) * 0.5f);
        ImGui::PushID(i);
        ImGui::BeginDisabled(!c.enabled);
        Label label;
        make_label(c.text, label, nullptr);
        bool clicked = false;
        switch (c.kind) {
        case platform::ControlKind::Button:
            ImGui::SetCursorScreenPos(at);
            clicked = ImGui::Button(label.text, size);
            if (c.checked) {
                const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1),
                                                    ImGui::GetColorU32(ImGuiCol_Text));
            }
            break;
        case platform::ControlKind::CheckBox: {
            ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + middle));
            bool ticked = c.checked;  // the press function sets the tick, not the drawing
            clicked = ImGui::Checkbox(label.text, &ticked);
            break;
        }
        case platform::ControlKind::RadioButton:
            ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + middle));
            clicked = ImGui::RadioButton(label.text, c.checked);
            break;
        case platform::ControlKind::Label:
            ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + style.FramePadding.y));
            ImGui::PushTextWrapPos(at.x + size.x - ImGui::GetWindowPos().x);
            ImGui::TextUnformatted(label.text);
            ImGui::PopTextWrapPos();
            break;
        case platform::ControlKind::ListItem:
            ImGui::SetCursorScreenPos(at);
            clicked = ImGui::Selectable(label.text, c.checked, ImGuiSelectableFlags_DontClosePopups, size);
            break;
        case platform::ControlKind::GroupBox: draw_group_box(at, size, label.text); break;
        case platform::ControlKind::Field: {
            // Sunken and read-only; a longer text shows its start, clipped to the field.
            ImDrawList* draw = ImGui::GetWindowDrawList();
            const ImVec2 end(at.x + size.x, at.y + size.y);
            draw->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_FrameBg));
            draw->AddRect(at, end, ImGui::GetColorU32(ImGuiCol_Border));
            ImGui::PushClipRect(at, end, true);
            draw->AddText(ImVec2(at.x + style.FramePadding.x, at.y + middle + style.FramePadding.y),
                          ImGui::GetColorU32(ImGuiCol_Text), c.text);
            ImGui::PopClipRect();
            break;
        }
        case platform::ControlKind::Picture: break;  // only in the panel
        case platform::ControlKind::DropDown: {
            ImGui::SetCursorScreenPos(at);
            ImGui::SetNextItemWidth(size.x);
            char current[96];
            entry_text(c.text, c.selected, current, sizeof current);
            if (ImGui::BeginCombo("##entries", current, ImGuiComboFlags_HeightRegular)) {
                const int count = entry_count(c.text);
                for (int k = 0; k < count; ++k) {
                    char entry[96];
                    entry_text(c.text, k, entry, sizeof entry);
                    ImGui::PushID(k);
                    if (ImGui::Selectable(entry, k == c.selected)) {
                        c.selected = static_cast<int16_t>(k);
                        clicked = true;
                    }
                    if (k == c.selected && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        }
        ImGui::EndDisabled();
        if (i == box.focus && focusable(c)) {
            focus_ring();
            box.keepTop = ImGui::GetItemRectMin().y - 3;
            box.keepBottom = ImGui::GetItemRectMax().y + 3;
        }
        if (clicked) box.pendingPress = static_cast<int16_t>(i);
        if (c.id >= 0 && pointerX >= at.x && pointerY >= at.y && pointerX < at.x + size.x && pointerY < at.y + size.y)
            hovered = c.id;
        ImGui::PopID();
    }
    if (model.point != nullptr && box.above == nullptr) {
        if (hovered < 0 && box.focus >= 0 && box.focus < ownCount) hovered = model.controls[box.focus].id;
        if (hovered != model.pointed) {
            model.pointed = hovered;
            model.point(model, hovered, model.context);
        }
    }
    if (ownCount < model.controlCount && box.above == nullptr && model.pointed >= 0) {
        draw_panel(model, ownCount, unit, ImGui::GetWindowPos(), ImGui::GetWindowSize());
    }
    draw_above(box);
    if (box.ended) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The information box ("OK") and the question ("はい" / "いいえ"), titled "PELORA".
void draw_message(Box& box, const char* name) {
    const ImGuiIO& io = ImGui::GetIO();
    const float top = static_cast<float>(menu_bar_height());
    // In the middle of the window; over a dialog, clear of the control it asks about (a slot's row): below
    // it when that is in the upper half, above it otherwise.
    ImVec2 place(io.DisplaySize.x * 0.5f, top + (io.DisplaySize.y - top) * 0.5f), pivot(0.5f, 0.5f);
    if (box.below != nullptr && box.below->kind == Box::Dialog && box.below->keepTop >= 0) {
        const float middle = (box.below->keepTop + box.below->keepBottom) * 0.5f;
        if (middle < place.y) {
            place.y = box.below->keepBottom + 6;
            pivot.y = 0;
        } else {
            place.y = box.below->keepTop - 6;
            pivot.y = 1;
        }
    }
    ImGui::SetNextWindowPos(place, ImGuiCond_Always, pivot);
    ImGui::SetNextWindowSizeConstraints(ImVec2(120, 0), ImVec2(io.DisplaySize.x - 8, io.DisplaySize.y - top - 8));
    if (!begin_box(name, BoxFlags | ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::PushTextWrapPos(io.DisplaySize.x - 40);
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::TextUnformatted(box.text != nullptr ? box.text : "");
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 4));
    const bool question = box.kind == Box::Question;
    static const char* const OkText[] = {"OK"};
    static const char* const YesNoText[] = {platform::ui_text("はい(&Y)"), platform::ui_text("いいえ(&N)")};
    const char* const* texts = question ? YesNoText : OkText;
    const int count = question ? 2 : 1;
    const ImVec2 buttonSize(70, ImGui::GetFrameHeight());
    const float row = count * buttonSize.x + (count - 1) * ImGui::GetStyle().ItemSpacing.x;
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - row) * 0.5f));
    for (int b = 0; b < count; ++b) {
        if (b > 0) ImGui::SameLine();
        Label label;
        make_label(texts[b], label, nullptr);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (ImGui::Button(label.text, buttonSize)) end_box(box, question ? (b == 0 ? 1 : 0) : 1);
        if (b == box.focus) focus_ring();
        const float textWidth = ImGui::CalcTextSize(label.text).x;
        underline(ImVec2(at.x + (buttonSize.x - textWidth) * 0.5f, at.y + ImGui::GetStyle().FramePadding.y), label, true);
    }
    draw_above(box);
    if (box.ended) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

void draw_box(Box& box) {
    char name[48];
    std::snprintf(name, sizeof name, "%s##box%u",
                  box.kind == Box::Dialog && box.model->title != nullptr     ? box.model->title
                  : box.kind == Box::Chooser && box.chooser->title != nullptr ? box.chooser->title
                                                                               : "PELORA",
                  box.serial);
    if (!box.shown) {
        ImGui::OpenPopup(name);
        box.shown = true;
        if (box.depth == 0) {
            shown.id = ImGui::GetID(name);
            shown.serial = box.serial;
        }
        if (box.focus < 0 && box.kind != Box::Chooser) {
            box.focus = static_cast<int16_t>(box.kind == Box::Dialog ? next_stop(*box.model, -1, 1) : 0);
        }
    }
    if (box.kind == Box::Dialog) {
        draw_dialog(box, name);
    } else if (box.kind == Box::Chooser) {
        draw_chooser(box, name);
    } else {
        draw_message(box, name);
    }
}


void draw_above(Box& box) {
    if (box.above != nullptr) {
        draw_box(*box.above);
        return;
    }
    // A box that was above this one ended outside its frame: its popup closes with it.
    const ImGuiContext& context = *ImGui::GetCurrentContext();
    if (context.OpenPopupStack.Size > box.depth + 1) ImGui::ClosePopupToLevel(box.depth + 1, true);
}

void close_ended_box() {
    if (shown.serial == 0) return;
    // The box ended outside its own frame (dismissed, or the window closed under it).
    const ImGuiContext& context = *ImGui::GetCurrentContext();
    // The lowest popup may by now be a menu, which must stay open; hence the check of the id.
    if (context.OpenPopupStack.Size > 0 && context.OpenPopupStack[0].PopupId == shown.id) {
        ImGui::ClosePopupToLevel(0, true);
    }
    shown.serial = 0;
}

// shutdown() calls this, since the popup id means nothing once the ImGui context is gone.
void forget_boxes() { shown = Shown{}; }

void box_key(Box& box, SDL_Keycode key, uint16_t modifiers) {
    if (box.ended) return;
    if (box.kind == Box::Dialog) {
        dialog_key(box, key, modifiers);
        return;
    }
    if (box.kind == Box::Chooser) {
        chooser_key(box, key, modifiers);
        return;
    }
    if (box.kind == Box::Info) {
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE || key == SDLK_ESCAPE) end_box(box, 1);
        return;
    }
    switch (key) {
    case SDLK_y: end_box(box, 1); return;
    case SDLK_n: end_box(box, 0); return;
    case SDLK_TAB:
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN: box.focus = static_cast<int16_t>(box.focus == 1 ? 0 : 1); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: end_box(box, box.focus == 1 ? 0 : 1); return;
    default: return;  // a yes/no question has no cancel: Escape does nothing
    }
}

void run_pending_press(Box& box) {
    const int index = box.pendingPress;
    box.pendingPress = -1;
    if (box.kind == Box::Chooser) {
        box.pendingPress = static_cast<int16_t>(index);
        run_chooser_press(box);
        return;
    }
    if (index >= 0 && !box.ended && box.kind == Box::Dialog) press(box, index);
}

}  // namespace sdl_ui

namespace platform {

// The window shows the interface's texts in the user's language, from the catalogue.
const char* ui_text(const char* text) { return catalogue_text(text); }

}  // namespace platform
