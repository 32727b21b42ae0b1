// The display dialog and the display mode in the store, as values of our own beside the system's.
#include "app/display_mode.h"

#include <cstdint>

#include "formats/bytes.h"
#include "platform/comfort_text.h"
#include "platform/dialog_model.h"
#include "platform/registry.h"

namespace app {

namespace {

// The largest window size remembered, in points: anything larger is a value edited by hand.
constexpr int32_t LargestWindow = 16384;

bool read_number(const char* name, int32_t* number) {
    uint8_t bytes[4];
    uint32_t size = 0;
    if (platform::read_value(name, bytes, sizeof bytes, &size) != 0 || size != 4) return false;
    *number = static_cast<int32_t>(formats::le32(bytes));
    return true;
}

void write_number(const char* name, int32_t number) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(number) >> (8 * i));
    platform::write_value(platform::NumberValue, name, bytes, sizeof bytes);
}

bool read_flag(const char* name, bool fallback) {
    int32_t number = 0;
    if (!read_number(name, &number) || (number != 0 && number != 1)) return fallback;
    return number == 1;
}

void show_choices(platform::DialogModel& model, const DisplaySettings& settings) {
    const platform::DisplayFit fit = settings.mode.fit;
    const bool resizable = fit != platform::DisplayFit::Fixed;
    const struct {
        int16_t id;
        bool checked;
        bool enabled;
    } rows[] = {
        {DisplayFixed, fit == platform::DisplayFit::Fixed, true},
        {DisplayWholeNumber, fit == platform::DisplayFit::WholeNumber, true},
        {DisplayStretch, fit == platform::DisplayFit::Stretch, true},
        {DisplayAspect, settings.mode.aspect4x3, resizable},
        {DisplaySmooth, settings.mode.smooth, resizable},
        {DisplayNotices, settings.notices, true},
    };
    for (const auto& row : rows) {
        if (platform::DialogControl* control = platform::find_control(model, row.id)) {
            control->checked = row.checked;
            control->enabled = row.enabled;
        }
    }
}

}  // namespace

DisplaySettings load_display_settings() {
    DisplaySettings settings;
    int32_t number = 0;
    if (read_number(DisplayFitValue, &number) && number >= 0 && number < platform::DisplayFitCount)
        settings.mode.fit = static_cast<platform::DisplayFit>(number);
    settings.mode.aspect4x3 = read_flag(DisplayAspectValue, false);
    settings.mode.smooth = read_flag(DisplaySmoothValue, false);
    settings.notices = read_flag(NoticesValue, true);
    int32_t width = 0, height = 0;
    if (read_number(WindowWidthValue, &width) && read_number(WindowHeightValue, &height) && width > 0 &&
        height > 0 && width <= LargestWindow && height <= LargestWindow) {
        settings.windowW = width;
        settings.windowH = height;
    }
    return settings;
}

void save_display_settings(const DisplaySettings& settings) {
    write_number(DisplayFitValue, static_cast<int32_t>(settings.mode.fit));
    write_number(DisplayAspectValue, settings.mode.aspect4x3 ? 1 : 0);
    write_number(DisplaySmoothValue, settings.mode.smooth ? 1 : 0);
    write_number(NoticesValue, settings.notices ? 1 : 0);
    if (settings.windowW > 0 && settings.windowH > 0) {
        write_number(WindowWidthValue, settings.windowW);
        write_number(WindowHeightValue, settings.windowH);
    }
}

void apply_stored_display() {
    const DisplaySettings settings = load_display_settings();
    platform::set_notices_on(settings.notices);
    // Nothing is asked of the window until the user picked a mode: the system's window opens as it was.
    if (settings.mode.fit == platform::DisplayFit::Fixed) return;
    platform::set_display_mode(settings.mode, settings.windowW, settings.windowH);
}

void remember_window_size() {
    DisplaySettings settings = load_display_settings();
    if (settings.mode.fit == platform::DisplayFit::Fixed) return;
    int width = 0, height = 0;
    platform::window_size(&width, &height);
    if (width <= 0 || height <= 0 || (width == settings.windowW && height == settings.windowH)) return;
    write_number(WindowWidthValue, width);
    write_number(WindowHeightValue, height);
}

void fill_display_dialog(platform::DialogModel& model, DisplaySettings& settings) {
    using platform::ControlKind;
    namespace text = comfort_text;
    model = platform::DialogModel{};
    model.title = text::display_title();
    model.width = 180;
    model.height = 130;
    model.press = press_display_dialog;
    model.context = &settings;
    platform::add_control(model, DisplayFixed, ControlKind::RadioButton, text::display_fixed(), 10, 8, 160, 14);
    platform::add_control(model, DisplayWholeNumber, ControlKind::RadioButton, text::display_whole(), 10, 24, 160, 14);
    platform::add_control(model, DisplayStretch, ControlKind::RadioButton, text::display_stretch(), 10, 40, 160, 14);
    platform::add_control(model, DisplayAspect, ControlKind::CheckBox, text::display_aspect(), 20, 58, 150, 14);
    platform::add_control(model, DisplaySmooth, ControlKind::CheckBox, text::display_smooth(), 20, 74, 150, 14);
    platform::add_control(model, DisplayNotices, ControlKind::CheckBox, text::display_notices(), 10, 92, 160, 14);
    platform::add_control(model, DisplayClose, ControlKind::Button, text::display_close(), 120, 110, 50, 15);
    model.controls[model.controlCount - 1].checked = true;  // the default button
    show_choices(model, settings);
}

bool press_display_dialog(platform::DialogModel& model, int16_t id, void* context) {
    DisplaySettings& settings = *static_cast<DisplaySettings*>(context);
    switch (id) {
    case DisplayFixed: settings.mode.fit = platform::DisplayFit::Fixed; break;
    case DisplayWholeNumber: settings.mode.fit = platform::DisplayFit::WholeNumber; break;
    case DisplayStretch: settings.mode.fit = platform::DisplayFit::Stretch; break;
    case DisplayAspect: settings.mode.aspect4x3 = !settings.mode.aspect4x3; break;
    case DisplaySmooth: settings.mode.smooth = !settings.mode.smooth; break;
    case DisplayNotices:
        settings.notices = !settings.notices;
        platform::set_notices_on(settings.notices);
        break;
    case DisplayClose: return true;
    default: return false;
    }
    // The window keeps the size it has until the user drags it; back in Fixed it takes its scale's size.
    if (id != DisplayNotices) platform::set_display_mode(settings.mode, 0, 0);
    save_display_settings(settings);
    show_choices(model, settings);
    return false;
}

int16_t run_display_dialog() {
    static platform::DialogModel model;  // large: kept out of the interface thread's stack
    static DisplaySettings settings;
    settings = load_display_settings();
    fill_display_dialog(model, settings);
    return platform::run_dialog(model);
}

}  // namespace app
