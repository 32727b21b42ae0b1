// The CD drives of the system, through libcdio: their device paths and the vendor and model they report,
// for the disc chooser and the automatic mapping at start. Tests stand CUE sheets in for drives.
#include <cdio/cdio.h>
#include <cdio/device.h>
#include <cdio/logging.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/chooser.h"
#include "platform/disc_source.h"

namespace platform {

namespace {

struct TestDrives {
    std::mutex lock;
    int count = -1;  // < 0: the system's drives
    char paths[MaxCdDrives][256];
};
TestDrives testing;

// Vendor and model, trimmed of the padding drives report them with.
void drive_name(const char* device, char* out, size_t size) {
    out[0] = '\0';
    CdIo_t* cdio = cdio_open(device, DRIVER_DEVICE);
    if (cdio == nullptr) return;
    cdio_hwinfo_t info{};
    if (cdio_get_hwinfo(cdio, &info)) {
        char vendor[sizeof info.psz_vendor + 1] = {}, model[sizeof info.psz_model + 1] = {};
        std::memcpy(vendor, info.psz_vendor, sizeof info.psz_vendor);
        std::memcpy(model, info.psz_model, sizeof info.psz_model);
        for (char* text : {vendor, model}) {
            for (size_t n = std::strlen(text); n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0'); --n) text[n - 1] = '\0';
        }
        std::snprintf(out, size, "%s%s%s", vendor, vendor[0] != '\0' && model[0] != '\0' ? " " : "", model);
    }
    cdio_destroy(cdio);
}

}  // namespace

int list_cd_drives(CdDriveName* out, int capacity) {
    {
        std::lock_guard<std::mutex> guard(testing.lock);
        if (testing.count >= 0) {
            int n = 0;
            for (; n < testing.count && n < capacity; ++n) {
                std::snprintf(out[n].device, sizeof out[n].device, "%s", testing.paths[n]);
                std::snprintf(out[n].name, sizeof out[n].name, "libcdio image driver");
            }
            return n;
        }
    }
    cdio_loglevel_default = CDIO_LOG_ERROR;
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    if (devices == nullptr) return 0;
    int n = 0;
    for (char** at = devices; *at != nullptr && n < capacity; ++at) {
        std::snprintf(out[n].device, sizeof out[n].device, "%s", *at);
        drive_name(*at, out[n].name, sizeof out[n].name);
        ++n;
    }
    cdio_free_device_list(devices);
    return n;
}

void use_cd_drives_for_testing(const char* const* paths, int count) {
    std::lock_guard<std::mutex> guard(testing.lock);
    testing.count = count < 0 ? -1 : (count > MaxCdDrives ? MaxCdDrives : count);
    for (int i = 0; i < testing.count; ++i) std::snprintf(testing.paths[i], sizeof testing.paths[i], "%s", paths[i]);
}

formats::Result<> open_cd_drive(Disc* disc, const char* device) {
    bool stand_in;
    {
        std::lock_guard<std::mutex> guard(testing.lock);
        stand_in = testing.count >= 0;
    }
    if (stand_in) return open_sheet_as_drive_for_testing(disc, device);
    return open_disc(disc, device);
}

}  // namespace platform
