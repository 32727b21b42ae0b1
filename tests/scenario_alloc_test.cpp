// Play mode allocates nothing: a whole game from the menu files and the script through the opening,
// choices, the save point's dialog with a save, and a second game loaded from that slot.
#include <gtest/gtest.h>

#include "tests/scenario_fixture.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace scenario_test;

// The window's part without a container: skip the opening, confirm every choice.
void answer_everything(uint32_t, void*) {
    if (state::play_mode() == state::OpeningMode && state::play_state() == state::Running) state::request_end(state::EndSkip);
    if (state::play_state() == state::AwaitingChoice) state::set_word(state::PendingKey, int16_t{13});
    state::PlaySeconds.fetch_add(1, std::memory_order_relaxed);
}

class ScenarioAllocations : public ScenarioTest {};

TEST_F(ScenarioAllocations, PlayModeAllocatesNothing) {
    for (const char* f : {"C100.CUT", "OPA.DAT", "OP_TOVA.DAT", "C021.DAT", "S2.DAT"}) write_scenes(f, {"Frame 2\nEnd"});
    write_scenes("S1.DAT", {"Frame 3\nExtended 0 Choice 0 0 4 4 10 4\nFrame 1\nEnd"});
    write("MSTART.BIN", std::vector<uint8_t>(4012 + 2048, 0xFF));
    write("SSTART.BIN", std::vector<uint8_t>(9764 + 64, 0x0E));
    write_text("SEL_INFO.TXT", "S1.DAT N0AB >S0 >S1____#S0021. #S1 S2.DAT $ #AB S2.DAT $ # %OPA.DAT $");
    platform::write_value(platform::BinaryValue, "Ver", "0.35", 4);  // the store's file exists from here on
    scenario::Observers = {};
    headless::set_sleep_hook(answer_everything, nullptr);
    state::set_play_mode(state::FileMode);
    // First game: the save point saves to slot 1. Second game: DIALOG3 loads it.
    const int16_t savePresses[] = {1012};
    const bool yes[] = {true};
    headless::script_presses(savePresses, 1);
    headless::script_answers(yes, 1);
    {
        alloc_counter::Scope scope;
        scenario::play_mode_thread();
        EXPECT_EQ(scope.count(), 0u);
    }
    int32_t times[scenario::SlotCount];
    scenario::read_play_times(times);
    ASSERT_NE(times[1], 0);
    const int16_t loadPresses[] = {1032};
    headless::script_presses(loadPresses, 1);
    headless::script_answers(yes, 1);
    {
        alloc_counter::Scope scope;
        scenario::play_mode_thread();
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(scenario::Saves.HistoryIndex, 1) << "the loaded game's history index";
    EXPECT_GE(headless::present_count(), 6) << "both games were played";
}

}  // namespace
