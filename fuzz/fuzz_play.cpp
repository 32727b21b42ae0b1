// render --play on the demo game disc over a damaged store: the first bytes are the play's script (the
// edition, the save point that saves and its slot, the slot DIALOG3 loads or replays, the answers to the
// choices), the rest is the store's text as the play finds it. The play writes its saves into that
// store and reads them back; nothing may crash, hang or leave the play outside the script, and the
// store it leaves must read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "scenario/scenario.h"
#include "state/play_state.h"
#include "tools/render.h"

namespace {

// The demo disc of each edition: PELORA_FUZZ_DISC (the earlier edition's folder, with the later one's
// beside it as disc-remix), by default the default build's.
std::string disc_folder(int remix) {
    const char* named = std::getenv("PELORA_FUZZ_DISC");
    std::filesystem::path disc = named != nullptr ? named : PELORA_SOURCE_DIR "/build/demo/disc";
    if (remix == 1) disc = disc.parent_path() / "disc-remix";
    if (!std::filesystem::exists(disc / "SEL_INFO.TXT")) {
        std::fprintf(stderr, "fuzz_play: no demo disc at %s (build the default preset's demo_disc first)\n", disc.c_str());
        std::abort();
    }
    return disc.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string discs[2] = {disc_folder(0), disc_folder(1)};
    static const std::string store = [] {
        fuzz::start_platform();
        return fuzz::temp_path("play-store.reg");
    }();
    if (size < 5) return 0;
    tools::RenderOptions o;
    o.play = true;
    o.remix = (data[0] & 1) != 0;
    o.disc = discs[o.remix ? 1 : 0];
    o.saveAt = data[1] % 4;                                 // 0: no save point saves
    o.slot = data[2] % scenario::SlotCount;
    const int dialog = data[3] % (2 * scenario::SlotCount + 1);  // close, load a slot, or replay one
    if (dialog > 0 && dialog <= scenario::SlotCount) o.loadSlot = dialog - 1;
    if (dialog > scenario::SlotCount) o.replaySlot = dialog - 1 - scenario::SlotCount;
    size_t at = 5;
    for (int n = 0; n < data[4] % 16 && at < size; ++n) o.answers.push_back(data[at++] % 4);
    if (!fuzz::write_file(store, data + at, size - at)) return 0;
    o.store = store;
    o.seconds = 60;          // of show time: every demo path reaches a choice or its end by then
    o.progress = false;
    tools::ShownColours shown;
    o.shown = &shown;        // nothing written but the store
    headless::clear_records();
    const tools::RenderResult r = tools::render(o);
    if (r.status != 0 && r.status != 1) __builtin_trap();
    if (state::play_state() != state::Idle && state::play_state() != state::Finished) __builtin_trap();
    // The store the play left reads again, slot by slot.
    int32_t times[scenario::SlotCount];
    scenario::read_play_times(times);
    return 0;
}
