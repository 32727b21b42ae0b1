// The headless disc chooser: opens the entries a test names, in order, and keeps what was listed.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/chooser.h"
#include "platform/headless/headless.h"

namespace {

constexpr int MaxSteps = 16;
std::mutex lock;
char steps[MaxSteps][320];
int stepCount = 0;
int stepNext = 0;
char listing[64 * 1024];
char note[1024];

void keep(const platform::ChooserModel& model) {
    size_t used = 0;
    listing[0] = '\0';
    for (int i = 0; i < model.entryCount; ++i) {
        const int n = std::snprintf(listing + used, sizeof listing - used, "%s\n", model.entries[i].shown);
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof listing) break;
        used += static_cast<size_t>(n);
    }
    std::snprintf(note, sizeof note, "%s", model.note);
}

}  // namespace

namespace headless {

void script_chooser(const char* const* shown, int count) {
    std::lock_guard<std::mutex> guard(lock);
    stepCount = count < MaxSteps ? count : MaxSteps;
    stepNext = 0;
    for (int i = 0; i < stepCount; ++i) std::snprintf(steps[i], sizeof steps[i], "%s", shown[i]);
}

const char* chooser_listing() { return listing; }
const char* chooser_note() { return note; }

}  // namespace headless

namespace platform {

bool run_chooser(ChooserModel& model) {
    for (;;) {
        char step[320];
        {
            std::lock_guard<std::mutex> guard(lock);
            keep(model);
            if (stepNext >= stepCount) return false;
            std::snprintf(step, sizeof step, "%s", steps[stepNext++]);
        }
        int index = -1;
        for (int i = 0; i < model.entryCount && index < 0; ++i) {
            if (std::strcmp(model.entries[i].shown, step) == 0) index = i;
        }
        if (index < 0) return false;
        model.selected = static_cast<int16_t>(index);
        if (model.open != nullptr && model.open(model, index, model.context)) {
            std::lock_guard<std::mutex> guard(lock);
            keep(model);
            return true;
        }
    }
}

}  // namespace platform
