// The store reader on arbitrary .reg bytes: decoding, the header, the scan for a value, its data, and a
// rewrite of the file with a changed and a removed value.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/registry_text.h"

using namespace formats::regtext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<char> text;
    static std::vector<char> out;
    text.assign(size / 2 * 3 + 4, 0);
    Text t{text.data(), decode(data, size, text.data(), text.size()), 0};
    if (t.length > text.size()) __builtin_trap();
    if (!find_header(t.bytes, t.length, &t.bodyStart)) return 0;
    out.assign(t.length * 2 + 4096, 0);
    for (const char* name : {"sav_hist0", "Ver", "CDDrive"}) {
        const Scan scan = scan_for(t, name);
        if (scan.haveData) {
            uint32_t count = 0;
            if (decode_data(scan.data, nullptr, &count) == Data::Bytes) {
                std::vector<uint8_t> bytes(count);
                uint32_t again = 0;
                decode_data(scan.data, bytes.data(), &again);
                if (again != count) __builtin_trap();
            }
        }
        const uint8_t value[4] = {1, 2, 3, 4};
        rewrite(t, Change{false, false, name, value, 4}, out.data(), out.size());
        rewrite(t, Change{true, false, name, nullptr, 0}, out.data(), out.size());
    }
    return 0;
}
