// The messages on screen of our own, made of their texts (platform/comfort_text.h) and handed to
// show_notice.
#include "platform/notices.h"

#include <cstdio>

#include "platform/comfort_text.h"
#include "platform/platform.h"

namespace platform {

namespace {

void show_with(const char* format, const char* value) {
    char text[320];
    std::snprintf(text, sizeof text, format, value);
    show_notice(text);
}

}  // namespace

void notice_volume(int voicesPercent, int musicPercent, bool muted) {
    char value[64];
    if (muted) {
        std::snprintf(value, sizeof value, "%s", comfort_text::notice_muted());
    } else {
        std::snprintf(value, sizeof value, comfort_text::notice_volume_levels(), voicesPercent, musicPercent);
    }
    show_with(comfort_text::notice_volume(), value);
}

void notice_speed(int multiple) {
    char value[32];
    std::snprintf(value, sizeof value, multiple <= 1 ? comfort_text::notice_speed_normal() : "%dx", multiple);
    show_with(comfort_text::notice_speed(), value);
}

void notice_disc_mapped(const char* where) { show_with(comfort_text::notice_disc_mapped(), where != nullptr ? where : ""); }

void notice_track_missing(int track) {
    char value[16];
    std::snprintf(value, sizeof value, "%d", track);
    show_with(comfort_text::notice_track_missing(), value);
}

}  // namespace platform
