// Filling a dialog's model of controls: the one way the settings and the saved games' dialogs add a
// control and find one by its id. Platform-neutral; plain functions over platform::DialogModel.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace platform {

// Appends an enabled, unticked control at its place in dialog units. nullptr, adding nothing, when the
// model holds MaxControls already.
inline DialogControl* add_control(DialogModel& model, int16_t id, ControlKind kind, const char* text, int16_t x,
                                  int16_t y, int16_t width, int16_t height) {
    if (model.controlCount >= DialogModel::MaxControls) return nullptr;
    DialogControl& control = model.controls[model.controlCount++];
    control = DialogControl{};
    control.id = id;
    control.kind = kind;
    control.enabled = true;
    std::snprintf(control.text, sizeof control.text, "%s", text);
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
    return &control;
}

// The first control with `id`, or nullptr.
inline DialogControl* find_control(DialogModel& model, int16_t id) {
    for (int i = 0; i < model.controlCount; ++i) {
        if (model.controls[i].id == id) return &model.controls[i];
    }
    return nullptr;
}

}  // namespace platform
