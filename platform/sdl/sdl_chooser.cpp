// The disc chooser of the SDL window: the model's folder, a scrolling list of its entries, the note and
// two buttons, drawn as an ImGui modal that fills the window. The keyboard works it alone: the arrows, Page
// Up/Down, Home and End move the selection, a letter jumps to the next entry that begins with it, Enter
// opens, Backspace goes up, Escape cancels. What opening does is the model's.
#include <imgui.h>

#include <algorithm>
#include <cctype>

#include "platform/chooser.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/sdl/sdl_window_state.h"

namespace sdl_ui {

namespace {

constexpr int PageRows = 8;
constexpr int16_t OpenSelected = 32000;  // pendingPress: open the selection (a button or a key)

void select(Box& box, int index) {
    platform::ChooserModel& model = *box.chooser;
    if (model.entryCount <= 0) return;
    model.selected = static_cast<int16_t>(std::clamp(index, 0, model.entryCount - 1));
    box.scrollToSelected = true;
}

// The first letter of an entry as listed, after the brackets of the places that are not files.
char initial(const platform::ChooserEntry& entry) {
    for (const char* at = entry.shown; *at != '\0'; ++at) {
        if (std::isalnum(static_cast<unsigned char>(*at))) return static_cast<char>(std::tolower(*at));
    }
    return 0;
}

}  // namespace

void draw_chooser(Box& box, const char* name) {
    platform::ChooserModel& model = *box.chooser;
    const ImGuiIO& io = ImGui::GetIO();
    const float top = static_cast<float>(menu_bar_height());
    ImGui::SetNextWindowPos(ImVec2(2, top + 2), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x - 4, io.DisplaySize.y - top - 4), ImGuiCond_Always);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool open = ImGui::BeginPopupModal(name, nullptr,
                                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_NoMove);
    ImGui::PopStyleColor();
    if (!open) return;
    ImGui::TextUnformatted(model.folder);
    const float buttonsHeight = ImGui::GetFrameHeightWithSpacing();
    const float noteHeight = model.note[0] != '\0' ? ImGui::GetTextLineHeightWithSpacing() * 2 : 0;
    ImGui::BeginChild("##entries", ImVec2(0, -(buttonsHeight + noteHeight)), true);
    for (int i = 0; i < model.entryCount; ++i) {
        ImGui::PushID(i);
        const bool selected = i == model.selected;
        if (ImGui::Selectable(model.entries[i].shown, selected,
                              ImGuiSelectableFlags_DontClosePopups | ImGuiSelectableFlags_AllowDoubleClick)) {
            model.selected = static_cast<int16_t>(i);
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) box.pendingPress = static_cast<int16_t>(i);
        }
        if (selected && box.scrollToSelected) {
            ImGui::SetScrollHereY();
            box.scrollToSelected = false;
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (model.note[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.6f, 0, 0, 1));
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(model.note);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    const ImVec2 buttonSize(70, ImGui::GetFrameHeight());
    ImGui::SetCursorPosX(std::max(0.0f, ImGui::GetWindowWidth() - 2 * buttonSize.x - 3 * ImGui::GetStyle().ItemSpacing.x));
    if (ImGui::Button(model.openText != nullptr ? model.openText : "OK", buttonSize)) box.pendingPress = OpenSelected;
    ImGui::SameLine();
    if (ImGui::Button(model.cancelText != nullptr ? model.cancelText : "Cancel", buttonSize)) {
        box.ended = true;
        box.result = 0;
    }
    draw_above(box);
    if (box.ended) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void chooser_key(Box& box, SDL_Keycode key, uint16_t) {
    platform::ChooserModel& model = *box.chooser;
    switch (key) {
    case SDLK_UP: select(box, model.selected - 1); return;
    case SDLK_DOWN: select(box, model.selected + 1); return;
    case SDLK_PAGEUP: select(box, model.selected - PageRows); return;
    case SDLK_PAGEDOWN: select(box, model.selected + PageRows); return;
    case SDLK_HOME: select(box, 0); return;
    case SDLK_END: select(box, model.entryCount - 1); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        box.pendingPress = OpenSelected;
        run_chooser_press(box);
        return;
    case SDLK_BACKSPACE:
        for (int i = 0; i < model.entryCount; ++i) {
            if (model.entries[i].kind == platform::ChooserEntryKind::Parent) {
                box.pendingPress = static_cast<int16_t>(i);
                run_chooser_press(box);
                return;
            }
        }
        return;
    case SDLK_ESCAPE:
        box.ended = true;
        box.result = 0;
        return;
    default:
        if (key >= SDLK_a && key <= SDLK_z) {
            const char wanted = static_cast<char>('a' + (key - SDLK_a));
            for (int n = 1; n <= model.entryCount; ++n) {
                const int i = (model.selected + n) % model.entryCount;
                if (initial(model.entries[i]) == wanted) {
                    select(box, i);
                    return;
                }
            }
        }
        return;
    }
}

void run_chooser_press(Box& box) {
    platform::ChooserModel& model = *box.chooser;
    const int index = box.pendingPress == OpenSelected ? model.selected : box.pendingPress;
    box.pendingPress = -1;
    if (box.ended || index < 0 || index >= model.entryCount || model.open == nullptr) return;
    model.selected = static_cast<int16_t>(index);
    if (model.open(model, index, model.context)) {
        box.ended = true;
        box.result = 1;
        return;
    }
    box.scrollToSelected = true;  // a folder listed anew shows its selection
}

}  // namespace sdl_ui

namespace platform {

bool run_chooser(ChooserModel& model) {
    sdl_ui::Box box;
    box.kind = sdl_ui::Box::Chooser;
    box.chooser = &model;
    box.scrollToSelected = true;
    return window_detail::run_box_here(box, 0) == 1;
}

}  // namespace platform
