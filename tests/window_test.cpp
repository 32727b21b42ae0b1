// The window procedure without a window: every message row on the headless platform, with the play
// state set by hand where a playback thread would have set it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/buffers.h"
#include "app/menu.h"
#include "app/playback_threads.h"
#include "app/window.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "state/input.h"
#include "state/play_state.h"
#include "tests/support/test_support.h"

namespace {

// Feeds events and messages straight into the window's handlers, then reads the outcome from the
// shared state words, app::Window and what the headless platform recorded. No playback thread
// runs, so a handler can only request a stop or a skip, and the play state stays at that request
// until the test moves it on. All of this state is global, which is why SetUp puts it back to an
// idle, unopened window before each test. Tests that look at the timer, accepted drops or
// destruction call on_create first.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::fresh_platform();
        app::Window = app::WindowLife{};
        state::set_play_state(state::Idle);
        state::set_play_mode(state::FileMode);
        state::set_word(state::PendingKey, int16_t{0});
        state::set_word(state::ClickKind, state::NoClick);
        state::set_word(state::MouseX, int16_t{0});
        state::set_word(state::MouseY, int16_t{0});
        state::set_word(state::PlaySeconds, 0);
        state::set_word(state::ClosePending, 0);
    }
    // The play state and mode outlive the fixture object, so they are put back for whatever runs
    // next in the same process.
    void TearDown() override {
        state::set_play_state(state::Idle);
        state::set_play_mode(state::FileMode);
        app::PlayModeBody = nullptr;
    }
};

TEST_F(WindowTest, CreationStartsTheTimerAndAcceptsDrops) {
    ASSERT_EQ(app::on_create(), 0);
    EXPECT_TRUE(app::Window.created);
    EXPECT_FALSE(app::Window.destroyed);
    // The period is in milliseconds; with one count per tick, PlaySeconds advances once a second.
    EXPECT_EQ(headless::timer_period(app::PlayTimer), 1000u);
    EXPECT_TRUE(headless::drops_accepted());
}

TEST_F(WindowTest, FailedAllocationShowsItsTextAndDestroysTheWindow) {
    // Buffers left from earlier would hide the failure, so they are released before on_create is
    // given the failing allocator.
    app::release_shared_buffers();
    // Static, so the lambda can count without a capture and still convert to a plain function
    // pointer. It keeps its value between runs of the test, hence the separate reset to 0.
    static int calls;
    calls = 0;
    // The fourth buffer (the sprite buffer) cannot be had.
    auto allocate = [](size_t size) -> void* { return ++calls == 4 ? nullptr : std::calloc(1, size); };
    // Three allocations succeed and the fourth returns null; on_create then reports -1 and has
    // already destroyed the window by the time it returns.
    EXPECT_EQ(app::on_create(allocate), -1);
    EXPECT_STREQ(headless::last_info(), "mallocエラー");
    EXPECT_FALSE(app::Window.created);
    EXPECT_TRUE(app::Window.destroyed);
    EXPECT_EQ(app::Window.quitCode, 1);
    EXPECT_FALSE(headless::drops_accepted());
    // Puts the shared buffers back for later code in this process, after the failed creation.
    ASSERT_EQ(app::allocate_shared_buffers(), 0);
}

// Key down, left and right button down against the play state and mode: what each stores or requests.
struct InputCase {
    // Printed with a failed expectation, to tell which row broke.
    const char* what;
    int16_t state;
    int16_t mode;
    platform::EventKind kind;
    // Used by KeyDown rows only; mouse rows send x = 123 in its place.
    int key;
    int16_t pendingKey;  // expected afterwards
    // Compared for mouse rows only, so the 0 in the key rows has no effect.
    int16_t clickKind;
    int16_t stateAfter;
};

TEST_F(WindowTest, InputIsStoredOrRequestsAsThePlayStateSays) {
    using platform::EventKind;
    // Two rules cover the rows. While a choice is awaited, keys and clicks are stored whatever the
    // mode, and the play state stays. While Running, only the space key (32) or a left click in
    // OpeningMode does anything: it turns the state into SkipRequested and stores no key. Idle in
    // OpeningMode shows that the mode alone is not enough.
    const InputCase cases[] = {
        {"key in a choice", state::AwaitingChoice, state::ScenarioMode, EventKind::KeyDown, 40, 40, 0, state::AwaitingChoice},
        {"space in a choice", state::AwaitingChoice, state::OpeningMode, EventKind::KeyDown, 32, 32, 0, state::AwaitingChoice},
        {"space in the opening", state::Running, state::OpeningMode, EventKind::KeyDown, 32, 0, 0, state::SkipRequested},
        {"other key in the opening", state::Running, state::OpeningMode, EventKind::KeyDown, 13, 0, 0, state::Running},
        {"space in file mode", state::Running, state::FileMode, EventKind::KeyDown, 32, 0, 0, state::Running},
        {"space in scenario mode", state::Running, state::ScenarioMode, EventKind::KeyDown, 32, 0, 0, state::Running},
        {"space while idle in the opening", state::Idle, state::OpeningMode, EventKind::KeyDown, 32, 0, 0, state::Idle},
        {"left click in a choice", state::AwaitingChoice, state::ScenarioMode, EventKind::LeftButtonDown, 0, 0, 1, state::AwaitingChoice},
        {"left click in the opening", state::Running, state::OpeningMode, EventKind::LeftButtonDown, 0, 0, 2, state::SkipRequested},
        {"left click in file mode", state::Running, state::FileMode, EventKind::LeftButtonDown, 0, 0, 0, state::Running},
        {"right click in a choice", state::AwaitingChoice, state::ScenarioMode, EventKind::RightButtonDown, 0, 0, 2, state::AwaitingChoice},
        {"right click outside a choice", state::Running, state::ScenarioMode, EventKind::RightButtonDown, 0, 0, 0, state::Running},
    };
    // State, mode and words are set anew for each row, because a row may leave SkipRequested or a
    // stored key behind.
    for (const InputCase& c : cases) {
        state::set_play_state(c.state);
        state::set_play_mode(c.mode);
        state::set_word(state::PendingKey, int16_t{0});
        // A click stored earlier: rows that clear it show 0, a skip in the opening leaves it.
        state::set_word(state::ClickKind, state::RightClick);
        // A value no row sends, so an untouched MouseX can be told from a stored 123.
        state::set_word(state::MouseX, int16_t{-1});
        app::dispatch({c.kind, c.kind == EventKind::KeyDown ? c.key : 123, 45, nullptr});
        EXPECT_EQ(state::word(state::PendingKey), c.pendingKey) << c.what;
        if (c.kind != EventKind::KeyDown) {
            EXPECT_EQ(state::word(state::ClickKind), c.clickKind) << c.what;
        }
        EXPECT_EQ(state::play_state(), c.stateAfter) << c.what;
        // Only a left click in a choice records its position; the skipping left click and the
        // right click in a choice both leave MouseX at -1.
        const bool stored = c.kind == EventKind::LeftButtonDown && c.state == state::AwaitingChoice;
        EXPECT_EQ(state::word(state::MouseX), stored ? 123 : -1) << c.what;
    }
}

TEST_F(WindowTest, MouseMovesAreStoredInAnyState) {
    state::set_play_state(state::Running);
    app::dispatch({platform::EventKind::MouseMove, 639, 447, nullptr});
    EXPECT_EQ(state::word(state::MouseX), 639);
    EXPECT_EQ(state::word(state::MouseY), 447);
    // A move updates the position without counting as a click.
    EXPECT_EQ(state::word(state::ClickKind), state::NoClick);
}

// Three ticks in the Idle state left by SetUp give 3, timer 7 adds none, and a tick while a choice
// is awaited makes 4.
TEST_F(WindowTest, PlaySecondsCountWhileNothingPlays) {
    for (int i = 0; i < 3; ++i) app::dispatch({platform::EventKind::Timer, app::PlayTimer, 0, nullptr});
    app::dispatch({platform::EventKind::Timer, 7, 0, nullptr});  // another timer counts nothing
    EXPECT_EQ(state::word(state::PlaySeconds), 3);
    state::set_play_state(state::AwaitingChoice);
    app::dispatch({platform::EventKind::Timer, app::PlayTimer, 0, nullptr});
    EXPECT_EQ(state::word(state::PlaySeconds), 4);
}

TEST_F(WindowTest, CloseWhileIdleDestroysAtOnce) {
    ASSERT_EQ(app::on_create(), 0);
    app::dispatch({platform::EventKind::Close, 0, 0, nullptr});
    EXPECT_TRUE(app::Window.destroyed);
    EXPECT_EQ(app::Window.quitCode, 1);
    // A period of 0 means the timer no longer runs, so destruction also undoes what on_create
    // started.
    EXPECT_EQ(headless::timer_period(app::PlayTimer), 0u);
    EXPECT_FALSE(headless::drops_accepted());
    // With no playback to wait for, the close is carried out directly and never marked as pending.
    EXPECT_EQ(state::word(state::ClosePending), 0);
}

// Closing takes two steps here: the exit command sets StopRequested and ClosePending, and the
// later playback-ended message finds ClosePending set and destroys the window. Until then the
// window and its timer stay as they were.
TEST_F(WindowTest, CloseWhilePlayingWaitsForThePlaybackEnd) {
    ASSERT_EQ(app::on_create(), 0);
    state::set_play_state(state::Running);
    app::dispatch({platform::EventKind::Command, app::ExitCommand, 0, nullptr});
    EXPECT_FALSE(app::Window.destroyed);
    EXPECT_EQ(state::play_state(), state::StopRequested);
    EXPECT_EQ(state::word(state::ClosePending), 1);
    EXPECT_TRUE(headless::boxes_dismissed()) << "a box the playback thread has open must not hold it";
    EXPECT_EQ(headless::timer_period(app::PlayTimer), 1000u);
    state::set_play_state(state::Idle);  // what the playback thread does before it sends 40007
    app::on_message(engine::PlaybackEndedMessage);
    EXPECT_TRUE(app::Window.destroyed);
    EXPECT_EQ(headless::timer_period(app::PlayTimer), 0u);
}

// Found by the window fuzzer: once closed (destroyed, or waiting for the playback to end) the loop still
// serves the ending playback, and a drop or a play command then started a playback that nothing stopped,
// so the process never ended.
TEST_F(WindowTest, NothingStartsOnceTheWindowIsClosed) {
    static std::atomic<int> started{0};
    app::PlayModeBody = [](const char*, int32_t) { started.fetch_add(1); };
    app::FileModeBody = [](const char*, int32_t) { started.fetch_add(1); };
    for (bool playing : {false, true}) {
        started = 0;
        app::Window = app::WindowLife{};
        state::set_word(state::ClosePending, 0);
        ASSERT_EQ(app::on_create(), 0);
        headless::clear_records();
        if (playing) state::set_play_state(state::Running);
        app::dispatch({platform::EventKind::Close, 0, 0, nullptr});
        ASSERT_TRUE(playing ? state::word(state::ClosePending) == 1 : app::Window.destroyed);
        for (int command : {app::PlayCommand, app::SettingsCommand, app::AboutCommand}) {
            app::dispatch({platform::EventKind::Command, command, 0, nullptr});
        }
        app::dispatch({platform::EventKind::FilesDropped, 0, 0, "/tmp/SECOND.DAT"});
        app::join_playback_threads(true);
        EXPECT_EQ(started.load(), 0) << (playing ? "after a close during playback" : "after destroy");
        EXPECT_EQ(headless::info_count(), 0) << "a box opened after the close";
        state::set_play_state(state::Idle);
    }
    app::FileModeBody = app::file_mode_body;
}

// ClosePending is 0 here, so the same message that finishes a pending close leaves the window
// open; an unknown message number does nothing either.
TEST_F(WindowTest, PlaybackEndedWithoutCloseKeepsTheWindow) {
    ASSERT_EQ(app::on_create(), 0);
    app::on_message(engine::PlaybackEndedMessage);
    app::on_message(12345);
    EXPECT_FALSE(app::Window.destroyed);
}

TEST_F(WindowTest, StopCommandRequestsAStopOnlyWhilePlaying) {
    app::dispatch({platform::EventKind::Command, app::StopCommand, 0, nullptr});
    EXPECT_EQ(state::play_state(), state::Idle);
    // Waiting for a choice counts as playing, so the stop command takes effect here, whereas in
    // Idle it left the state alone.
    state::set_play_state(state::AwaitingChoice);
    app::dispatch({platform::EventKind::Command, app::StopCommand, 0, nullptr});
    EXPECT_EQ(state::play_state(), state::StopRequested);
    app::dispatch({platform::EventKind::Command, 40099, 0, nullptr});  // other commands are ignored
    EXPECT_EQ(state::play_state(), state::StopRequested);
}

TEST_F(WindowTest, AboutBoxNamesTheProgramVersionAndStore) {
    app::dispatch({platform::EventKind::Command, app::AboutCommand, 0, nullptr});
    const std::string text = headless::last_info();
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("ぺろらローダ for Win95(Ver.0.35)\n\n", 0), 0u) << text;
    EXPECT_NE(text.find(platform::store_path()), std::string::npos) << text;
}

TEST_F(WindowTest, MainMenuGreysStop) {
    app::set_main_menu();
    EXPECT_TRUE(headless::menu_item_enabled(app::PlayCommand));
    EXPECT_FALSE(headless::menu_item_enabled(app::StopCommand));
}

TEST_F(WindowTest, DropsWhileLoadingAreIgnoredAndTooLongPathsRefused) {
    ASSERT_EQ(app::on_create(), 0);
    // A marker text: if either refused drop wrote its path, the comparisons below would no longer
    // find it.
    std::strcpy(app::DroppedPath, "before");
    state::set_play_state(state::Loading);
    app::dispatch({platform::EventKind::FilesDropped, 0, 0, "/tmp/SECOND.DAT"});
    EXPECT_STREQ(app::DroppedPath, "before");
    EXPECT_EQ(state::play_state(), state::Loading);
    // An ignored drop does not bring the window to the front either.
    EXPECT_EQ(headless::raise_count(), 0);
    state::set_play_state(state::Running);
    // 1 + 300 + 4 = 305 characters. The length has to be checked before the stop is requested, or
    // the running file would end with nothing to take its place.
    const std::string tooLong = "/" + std::string(300, 'a') + ".DAT";
    app::dispatch({platform::EventKind::FilesDropped, 0, 0, tooLong.c_str()});
    EXPECT_STREQ(app::DroppedPath, "before");
    EXPECT_EQ(state::play_state(), state::Running) << "nothing is stopped for a drop that cannot play";
}

}  // namespace
