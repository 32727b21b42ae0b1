// The window's Dear ImGui: IPAPGothic at 12 pixels (the dialogs' 9-point font at 96 dots per inch) holding
// only the program's own glyphs, the frame, and a menu bar whose mnemonics work as a Windows user expects.
// The boxes and dialogs are sdl_boxes.cpp's.
#include "platform/sdl/sdl_ui.h"

#include "platform/sdl/sdl_overlay.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_font.h"
#include "program_glyphs.h"

namespace sdl_ui {

// Splits a Windows-style text into what is shown and its mnemonic: "はい(&Y)" becomes "はい(Y)" with
// letter 'Y' at byte 7. "&&" gives a plain '&', a '&' at the very end is kept, and only the first
// mnemonic counts. Longer texts are cut to the label's room.
void make_label(const char* source, Label& label, const char* idSuffix) {
    size_t out = 0;
    label.underlineAt = -1;
    label.letter = 0;
    const size_t room = sizeof label.text - 1;
    for (size_t i = 0; source[i] != '\0' && out < room; ++i) {
        if (source[i] == '&' && source[i + 1] != '\0') {
            ++i;
            if (source[i] != '&' && label.underlineAt < 0) {
                label.underlineAt = static_cast<int16_t>(out);
                // The mnemonic is taken as a one-byte letter; the offsets count bytes of UTF-8,
                // not characters.
                label.underlineBytes = 1;
                const char c = source[i];
                // Kept as a capital, because open_menu_by_letter() and the menu items compare it
                // with 'A' to 'Z'.
                label.letter = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            }
        }
        label.text[out++] = source[i];
    }
    label.text[out] = '\0';
    // Goes after the shown text, such as "##40002", which ImGui uses for the id but does not draw.
    if (idSuffix != nullptr) std::snprintf(label.text + out, sizeof label.text - out, "%s", idSuffix);
}

// Underlines the mnemonic of `label` drawn with its first byte at `at`.
void underline(const ImVec2& at, const Label& label, bool enabled) {
    if (label.underlineAt < 0) return;
    // The width of the text before the mnemonic is where the line starts.
    const float left = ImGui::CalcTextSize(label.text, label.text + label.underlineAt).x;
    const float width =
        ImGui::CalcTextSize(label.text + label.underlineAt, label.text + label.underlineAt + label.underlineBytes).x;
    const float y = at.y + ImGui::GetFontSize();
    const ImU32 colour = ImGui::GetColorU32(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + left, y), ImVec2(at.x + left + width, y), colour);
}

namespace {

constexpr float FontPixels = 12.0f;

// One pull-down menu. items[i] and commands[i] belong together, and command 0 is a separator.
struct MenuState {
    Label title;
    int16_t itemCount = 0;
    int commands[platform::Menu::MaxItems] = {};
    Label items[platform::Menu::MaxItems];
};

constexpr int MaxMenus = 8;
// What the menu bar carries from one frame to the next. Key handling only leaves requests here;
// draw_menu_bar() acts on them in the next frame.
struct Ui {
    bool ready = false;
    MenuState menus[MaxMenus];
    int menuCount = 0;
    int openMenu = -1;      // the menu open in the last frame, -1 none
    int openRequest = -1;   // the menu to open in the next frame
    char pickLetter = 0;    // a mnemonic typed in the open menu, for the next frame
} ui;

// ---- Fonts ---------------------------------------------------------------------------------------------
// The font as found and checked (sdl_font.cpp); a missing or damaged one is named on stderr and ImGui's own
// font stands in, which writes only ASCII.
void load_fonts() {
    ImGuiIO& io = ImGui::GetIO();
    char path[1024];
    int faceIndex = 0;
    ImFont* font = nullptr;
    char why[256] = "";
    if (sdl_font::find_font(path, sizeof path, &faceIndex)) {
        size_t size = 0;
        if (unsigned char* data = sdl_font::read_font(path, &size, why, sizeof why)) {
            ImFontConfig config;
            config.OversampleH = 2;
            config.OversampleV = 1;
            config.PixelSnapH = true;
            config.FontNo = faceIndex;
            static_assert(sizeof(ImWchar) == sizeof(sdl_window::ProgramGlyphRanges[0]));
            // The atlas owns the bytes from here on (freed with it).
            font = io.Fonts->AddFontFromMemoryTTF(data, static_cast<int>(size), FontPixels, &config,
                                                  reinterpret_cast<const ImWchar*>(sdl_window::ProgramGlyphRanges));
        }
    }
    if (font == nullptr) {
        if (path[0] == '\0') {
            std::fprintf(stderr,
                         "pelora: the font IPAPGothic (ipagp.ttf, Debian's fonts-ipafont-gothic) was not found; "
                         "Japanese texts show as '?'\n");
        } else {
            std::fprintf(stderr, "pelora: the font %s is not used: %s; the built-in font stands in, and Japanese "
                         "texts show as '?'\n", path, why[0] != '\0' ? why : "it cannot be read");
        }
        io.Fonts->AddFontDefault();
    }
}

void set_style() {
    // Sets the whole colour table, so it has to come before the colours changed below.
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FrameRounding = 0;
    style.PopupRounding = 0;
    style.GrabRounding = 0;
    style.WindowBorderSize = 1;
    style.FrameBorderSize = 1;
    style.PopupBorderSize = 1;
    // The 3 pixels above and below the text also set the height of the menu bar and of the
    // buttons.
    style.FramePadding = ImVec2(4, 3);
    style.ItemSpacing = ImVec2(8, 4);
    style.WindowTitleAlign = ImVec2(0, 0.5f);
    ImVec4* colours = style.Colors;
    const ImVec4 face(0.83f, 0.82f, 0.78f, 1);  // the system's button face grey
    colours[ImGuiCol_MenuBarBg] = face;
    colours[ImGuiCol_PopupBg] = face;
    colours[ImGuiCol_WindowBg] = face;
    colours[ImGuiCol_TitleBgActive] = ImVec4(0, 0, 0.5f, 1);
    colours[ImGuiCol_TitleBg] = ImVec4(0.5f, 0.5f, 0.5f, 1);
    colours[ImGuiCol_Header] = ImVec4(0, 0, 0.5f, 0.25f);
    colours[ImGuiCol_HeaderHovered] = ImVec4(0, 0, 0.5f, 0.35f);
    colours[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0);  // a box does not darken the window
}

void draw_menu_bar(EnabledFn enabled, CommandFn command) {
    int request = ui.openRequest;
    const char letter = ui.pickLetter;
    ui.openRequest = -1;
    ui.pickLetter = 0;
    if (request >= 0 && ui.openMenu >= 0) {
        // Another menu is open: it closes in this frame and the wanted one opens in the next, so that
        // ImGui takes it as newly opened (its pull-down window is shared) and highlights its first item.
        ImGuiContext& context = *ImGui::GetCurrentContext();
        if (context.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        ui.openRequest = request;
        request = -1;
    }
    ui.openMenu = -1;
    if (!ImGui::BeginMainMenuBar()) return;
    const float halfSpacing = static_cast<float>(static_cast<int>(ImGui::GetStyle().ItemSpacing.x * 0.5f));
    for (int m = 0; m < ui.menuCount; ++m) {
        MenuState& menu = ui.menus[m];
        if (request == m) {
            ImGui::OpenPopup(menu.title.text);
            // Opened from the keyboard, the first item is highlighted as the system's menus do.
            ImGui::GetCurrentContext()->NavDisableHighlight = false;
        }
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const bool open = ImGui::BeginMenu(menu.title.text);
        // A title's text stands a frame padding below the bar's top: its underline goes under the text, not
        // through its last row (which turned "(F)" into "(E)").
        underline(ImVec2(at.x + halfSpacing, at.y + ImGui::GetStyle().FramePadding.y), menu.title, true);
        if (!open) continue;
        ui.openMenu = m;
        for (int i = 0; i < menu.itemCount; ++i) {
            const int commandNumber = menu.commands[i];
            if (commandNumber == 0) {
                ImGui::Separator();
                continue;
            }
            const bool on = enabled(commandNumber);
            const ImVec2 itemAt = ImGui::GetCursorScreenPos();
            bool chosen = ImGui::MenuItem(menu.items[i].text, nullptr, false, on);
            underline(itemAt, menu.items[i], on);
            if (!chosen && on && letter != 0 && menu.items[i].letter == letter) {
                chosen = true;
                ImGui::CloseCurrentPopup();
            }
            if (chosen) command(commandNumber);
        }
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}

}  // namespace

void init(SDL_Window* window, SDL_Renderer* renderer) {
    if (ui.ready) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    set_style();
    load_fonts();
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    init_dialog_picture(renderer);
    ui.ready = true;
}

void shutdown() {
    if (!ui.ready) return;
    shutdown_dialog_picture();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    ui.ready = false;
    ui.openMenu = ui.openRequest = -1;
    ui.pickLetter = 0;
    forget_boxes();
}

int menu_bar_height() {
    // Without ImGui there is no bar, so the picture needs no room for one.
    if (!ui.ready) return 0;
    const ImGuiIO& io = ImGui::GetIO();
    // The atlas is built at the first frame; its font's size is the one asked for.
    const float fontSize = io.Fonts->ConfigData.Size > 0 ? io.Fonts->ConfigData[0].SizePixels : FontPixels;
    // With the 12-pixel font and a padding of 3 this is 12 + 3 * 2 = 18. It needs no frame in
    // progress.
    return static_cast<int>(fontSize + ImGui::GetStyle().FramePadding.y * 2);
}

// Replaces the whole menu bar. The texts are copied into labels, and menus or items beyond the
// fixed tables are left out.
void set_menu_bar(const platform::Menu* menus, int count) {
    ui.menuCount = std::clamp(count, 0, MaxMenus);
    for (int m = 0; m < ui.menuCount; ++m) {
        MenuState& menu = ui.menus[m];
        make_label(menus[m].title, menu.title, nullptr);
        menu.itemCount = static_cast<int16_t>(std::clamp<int>(menus[m].itemCount, 0, platform::Menu::MaxItems));
        for (int i = 0; i < menu.itemCount; ++i) {
            char id[16];
            // Command numbers are the system's unsigned 16-bit command words (40002 ...).
            menu.commands[i] = static_cast<uint16_t>(menus[m].items[i].command);
            // The command number in the id keeps items with the same text apart.
            std::snprintf(id, sizeof id, "##%d", menu.commands[i]);
            make_label(menus[m].items[i].text, menu.items[i], id);
        }
    }
}

// A request counts as open already, so keys typed before the next frame go to the menu and not to
// the program.
bool menu_open() { return ui.openMenu >= 0 || ui.openRequest >= 0; }

// Expects a capital, as make_label() stores it. The menu opens at the next draw; false leaves the
// key to the caller.
bool open_menu_by_letter(char letter) {
    for (int m = 0; m < ui.menuCount; ++m) {
        if (ui.menus[m].title.letter == letter) {
            ui.openRequest = m;
            return true;
        }
    }
    return false;
}

void menu_key(const SDL_Event& event) {
    const SDL_Keycode key = event.key.keysym.sym;
    // Plain letters are mnemonics and are not passed to ImGui; draw_menu_bar() looks for them in
    // the next frame.
    if (key >= SDLK_a && key <= SDLK_z && (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) == 0) {
        ui.pickLetter = static_cast<char>('A' + (key - SDLK_a));
        return;
    }
    if ((key == SDLK_LEFT || key == SDLK_RIGHT) && ui.menuCount > 0 && ui.openMenu >= 0) {
        // Goes round the bar: with 3 menus, Left from menu 0 gives (0 + 2) % 3 = 2 and Right from
        // menu 2 gives 0.
        ui.openRequest = (ui.openMenu + (key == SDLK_LEFT ? ui.menuCount - 1 : 1)) % ui.menuCount;
        return;
    }
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        // ImGui activates the highlighted item with its activate key, the space bar.
        SDL_Event space = event;
        space.key.keysym.scancode = SDL_SCANCODE_SPACE;
        space.key.keysym.sym = SDLK_SPACE;
        ImGui_ImplSDL2_ProcessEvent(&space);
        return;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
}

void feed(const SDL_Event& event) {
    if (!ui.ready) return;
    ImGui_ImplSDL2_ProcessEvent(&event);
    // menu_key() turns the press of Enter into a press of space, so its release must let go of
    // space as well, or ImGui would take it as still held.
    if (event.type == SDL_KEYUP && (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)) {
        SDL_Event space = event;
        space.key.keysym.scancode = SDL_SCANCODE_SPACE;
        ImGui_ImplSDL2_ProcessEvent(&space);
    }
}

void draw(Box* const* boxes, int count, EnabledFn enabled, CommandFn command, float noticeX, float noticeY) {
    if (!ui.ready) return;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    draw_menu_bar(enabled, command);
    for (int i = 0; i < count; ++i) {
        boxes[i]->above = i + 1 < count ? boxes[i + 1] : nullptr;
        boxes[i]->below = i > 0 ? boxes[i - 1] : nullptr;
        boxes[i]->depth = i;
    }
    if (count > 0) {
        draw_box(*boxes[0]);
    } else {
        close_ended_box();
    }
    sdl_overlay::draw(SDL_GetTicks(), noticeX, noticeY);
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace sdl_ui
