// The SDL window for real, under Xvfb (xvfb-run starts this program): a presented frame is what the
// screen shows, the menu answers Alt+F and its mnemonics from xdotool, boxes and dialogs of another thread
// block only that thread and end when dismissed or when the window closes, a box of the interface thread
// keeps serving the window, drops and F12 work, and the idle window sleeps. The window procedure is a
// small fake that records the events it is given.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "formats/picture.h"
#include "platform/platform.h"
#include "formats/png_file.h"
#include "platform/sdl/sdl_window.h"

#include <SDL_syswm.h>  // last: its X headers' macros

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The capture is read as exactly this many pixels, row after row, so the Xvfb screen must have
// this size; another width would shift each row after the first.
constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;

// ---- The fake window procedure -------------------------------------------------------------------------
std::vector<platform::Event> events;   // what wait_event reported (paths dropped: they do not last)
std::vector<platform::Event> handled;  // what reached the event handler from inside a modal loop
std::vector<uint32_t> messages;
// Compared with the test's own thread id, to show that a message sent by another thread was
// handled on the interface thread.
std::thread::id messageThread;

void on_event(const platform::Event& event) { handled.push_back(event); }
void on_message(uint32_t message) {
    messages.push_back(message);
    messageThread = std::this_thread::get_id();
}

// Waits for events as the window's loop does, until `done` or `seconds`; true when done.
bool pump_until(const std::function<bool()>& done, double seconds) {
    // `done` is tested before the deadline, so a condition that already holds gives true even with
    // no time left. The deadline is looked at only between waits of up to 20 ms.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        platform::Event event;
        if (platform::wait_event(event, 20)) {
            event.path = nullptr;
            events.push_back(event);
        }
    }
    return true;
}
// The predicate is never true, so the full time passes. A plain sleep would stop this thread from
// taking events meanwhile.
void pump_for(double seconds) { pump_until([] { return false; }, seconds); }

int count_of(const std::vector<platform::Event>& list, platform::EventKind kind, int32_t a) {
    int n = 0;
    // The comparison adds 0 or 1; && binds tighter than +=, so both conditions are joined before
    // the addition.
    for (const platform::Event& e : list) n += e.kind == kind && e.a == a;
    return n;
}
int count_kind(const std::vector<platform::Event>& list, platform::EventKind kind) {
    int n = 0;
    for (const platform::Event& e : list) n += e.kind == kind;
    return n;
}

// Runs a shell command (xdotool, import) on a thread of its own while the window keeps pumping.
bool run_pumping(const std::string& command) {
    // The runner writes these two locals by reference, so it has to be joined before they go away,
    // also after a timeout. `status` is stored before `finished`, so whoever sees `finished` also
    // sees the result.
    std::atomic<bool> finished{false};
    std::atomic<int> status{-1};
    std::thread runner([&] {
        status = std::system(command.c_str());
        finished = true;
    });
    pump_until([&] { return finished.load(); }, 20);
    runner.join();
    return status.load() == 0;
}

// The X window's id, for xwininfo.
unsigned long window_id() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(sdl_window::window(), &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0;
}

// The window's top-left corner on the screen.
void window_origin(int* x, int* y) { SDL_GetWindowPosition(sdl_window::window(), x, y); }

// A pointer over the picture gives the window the keyboard (Xvfb has no window manager).
void point_at_picture() {
    int x, y;
    window_origin(&x, &y);
    // The target is 150 pixels right of and below the picture's corner, which lies under the menu
    // bar. ASSERT_TRUE returns only from this helper: the test that called it goes on, with the
    // failure recorded.
    ASSERT_TRUE(run_pumping("xdotool mousemove " + std::to_string(x + 150) + " " +
                            std::to_string(y + sdl_window::menu_bar_height() + 150)));
    pump_for(0.1);
}

void keys(const std::string& names) {
    // Names are separated by spaces, and each is one key or a chord such as alt+f. The 60 ms
    // between keys and the pumping afterwards give the window time to act on each one before the
    // test looks at the events.
    ASSERT_TRUE(run_pumping("xdotool key --delay 60 " + names));
    pump_for(0.15);
}

// The screen as 0x00RRGGBB pixels.
std::vector<uint32_t> screen_file(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint32_t> out(static_cast<size_t>(ScreenWidth) * ScreenHeight);
    for (uint32_t& pixel : out) {
        unsigned char rgb[3] = {};
        in.read(reinterpret_cast<char*>(rgb), 3);
        pixel = static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
    }
    fs::remove(file);
    return out;
}

std::string screen_path(const char* name) {
    return fs::temp_directory_path() / ("pelora-screen-" + std::to_string(::getpid()) + "-" + name + ".rgb");
}

std::vector<uint32_t> screen() {
    const std::string file = screen_path("now");
    pump_for(0.1);
    EXPECT_TRUE(run_pumping("import -window root -depth 8 rgb:" + file));
    return screen_file(file);
}

// Pixels of the screen inside the picture that differ from `expected` (picture-sized, 0x00RRGGBB).
int picture_mismatches(const std::vector<uint32_t>& shot, const std::vector<uint32_t>& expected, int width,
                       int height) {
    SDL_Rect place;
    int k = 1;
    // `k` is fetched but not applied: picture pixel (x, y) is looked up at place.x + x, place.y +
    // y, so the comparison suits pictures shown one to one, as at window scales 1 and 2 with a
    // frame of the same scale.
    EXPECT_TRUE(sdl_window::picture_place(&place, &k));
    int x0, y0;
    window_origin(&x0, &y0);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x0 + place.x + x, sy = y0 + place.y + y;
            // The screen bounds come first, so || skips the array access for a point beyond the
            // right or bottom edge; such a point counts as wrong.
            if (sx >= ScreenWidth || sy >= ScreenHeight || shot[sy * ScreenWidth + sx] != expected[y * width + x]) ++wrong;
        }
    }
    return wrong;
}

// With PELORA_TEST_SHOTS set to a folder, the window as it looks at some steps is kept there as PNG.
void keep_shot(const char* name) {
    const char* folder = std::getenv("PELORA_TEST_SHOTS");
    if (folder == nullptr || folder[0] == '\0') return;
    int x, y, width, height;
    window_origin(&x, &y);
    SDL_GetWindowSize(sdl_window::window(), &width, &height);
    // The geometry reads width x height + x + y, and +repage drops the crop offset from the PNG.
    // The result is ignored, so a shot that cannot be saved fails no test.
    run_pumping("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                std::to_string(x) + "+" + std::to_string(y) + " +repage " + folder + "/" + name + ".png");
}

// ---- A frame buffer as the engine leaves it --------------------------------------------------------------
struct Frame {
    uint8_t pixels[336 * 240];
    uint8_t colours[256 * 4];
    formats::FrameSource source;
    explicit Frame(int scale, int seed = 0) {
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 336; ++x) pixels[y * 336 + x] = static_cast<uint8_t>(((x / 3) ^ (y / 2)) + seed);
        }
        for (int i = 0; i < 256; ++i) {
            colours[4 * i] = static_cast<uint8_t>(i * 7);        // blue
            colours[4 * i + 1] = static_cast<uint8_t>(255 - i);  // green
            colours[4 * i + 2] = static_cast<uint8_t>(i * 3);    // red
            colours[4 * i + 3] = 0;
        }
        source = formats::FrameSource{pixels, colours, false, scale};
    }
    std::vector<uint32_t> rgb() const {
        std::vector<uint32_t> out(static_cast<size_t>(formats::picture_width(source)) * formats::picture_height(source));
        formats::picture_rgb(source, out.data());
        return out;
    }
};

// Presents from a thread of its own, as the playback thread does; true once the call has returned.
bool present_from_thread(const Frame& frame) {
    // `frame` and `returned` are borrowed by the thread, and the join below keeps them alive long
    // enough; that is why a temporary Frame may be passed in.
    std::atomic<bool> returned{false};
    std::thread playback([&] {
        platform::present_frame(frame.source);
        returned = true;
    });
    const bool ok = pump_until([&] { return returned.load(); }, 5);
    playback.join();
    pump_for(0.1);
    return ok;
}

platform::Menu menu(const char* title, std::initializer_list<std::pair<int, const char*>> items) {
    platform::Menu m{};
    std::snprintf(m.title, sizeof m.title, "%s", title);
    for (const auto& [command, text] : items) {
        // 40002 does not fit a signed 16-bit field and is stored as 40002 - 65536 = -25534. The
        // tests still expect Command events to carry 40002, so the sign has to be undone before
        // the event is reported.
        m.items[m.itemCount].command = static_cast<int16_t>(command);
        std::snprintf(m.items[m.itemCount].text, sizeof m.items[0].text, "%s", text);
        ++m.itemCount;
    }
    return m;
}

// One window serves the whole suite, so the tests put back what they change: scale, full screen,
// the greyed item, timers, drop acceptance. The last test closes the window, and SetUp would fail
// for a test placed after it.
class SdlWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::open_window(1, false)) << "this test runs under xvfb-run";
        const platform::Menu bar[] = {
            menu("ﾌｧｲﾙ(&F)", {{40002, "プレイ(&P)"}, {40003, "中止(&S)"}, {0, ""}, {40004, "終了(&X)"}}),
            menu("ｵﾌﾟｼｮﾝ(&O)", {{40005, "設定(&O)"}}),
            menu("ﾍﾙﾌﾟ(&H)", {{40006, "ﾊﾞｰｼﾞｮﾝ情報(&A)"}}),
        };
        platform::set_menu_bar(bar, 3);
        // The menu test counts on this item being greyed when it starts.
        platform::set_menu_item_enabled(40003, false);
        platform::set_event_handler(on_event);
        platform::set_message_handler(on_message);
        pump_for(0.3);
    }
    // `messages` is not cleared here: a test that checks it has to clear it first.
    void SetUp() override {
        ASSERT_NE(sdl_window::window(), nullptr);
        events.clear();
        handled.clear();
    }
};

TEST_F(SdlWindow, PresentedFrameIsWhatTheScreenShows) {
    const int menuHeight = sdl_window::menu_bar_height();
    EXPECT_GE(menuHeight, 14);
    int width, height;
    SDL_GetWindowSize(sdl_window::window(), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 224 + menuHeight);

    const Frame small(1);
    ASSERT_TRUE(present_from_thread(small));
    EXPECT_EQ(picture_mismatches(screen(), small.rgb(), 320, 224), 0);

    platform::set_window_scale(2);
    pump_for(0.2);
    SDL_GetWindowSize(sdl_window::window(), &width, &height);
    EXPECT_EQ(width, 640);
    // Only the picture doubles; the menu bar keeps its height.
    EXPECT_EQ(height, 448 + menuHeight);
    // Another seed than the small frame, so the old picture merely enlarged would not match.
    const Frame large(2, 5);
    ASSERT_TRUE(present_from_thread(large));
    EXPECT_EQ(picture_mismatches(screen(), large.rgb(), 640, 448), 0);

    // An expose shows the last picture again without a new present.
    SDL_Event expose{};
    // The expose is pushed by hand and names the window by its id, as a real one would. It has to
    // give a Paint event and leave the same picture on the screen.
    expose.type = SDL_WINDOWEVENT;
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    expose.window.windowID = SDL_GetWindowID(sdl_window::window());
    SDL_PushEvent(&expose);
    pump_for(0.2);
    EXPECT_GE(count_kind(events, platform::EventKind::Paint), 1);
    EXPECT_EQ(picture_mismatches(screen(), large.rgb(), 640, 448), 0);
    platform::set_window_scale(1);
    pump_for(0.2);
}

TEST_F(SdlWindow, KeysAndClicksReachTheWindowAsClientPixels) {
    ASSERT_TRUE(present_from_thread(Frame(1)));
    point_at_picture();
    keys("Return a KP_1 5 Escape space Up");
    // These are Windows virtual-key codes, not characters: the a key gives 65 without Shift, and
    // 97 is the keypad's 1, not the letter a. The 5 of the main row gives 53.
    const int32_t expected[] = {13, 65, 97, 53, 27, 32, 38};
    std::vector<int32_t> got;
    for (const platform::Event& e : events) {
        // xdotool types the keypad's digits with Num Lock (144) around them.
        if (e.kind == platform::EventKind::KeyDown && e.a != 144) got.push_back(e.a);
    }
    EXPECT_EQ(got, std::vector<int32_t>(std::begin(expected), std::end(expected)));

    int x, y;
    window_origin(&x, &y);
    events.clear();
    // Screen row of the picture's first line. A click at x + 100, top + 50 must be reported as
    // (100, 50), without the window's position and the bar's height.
    const int top = y + sdl_window::menu_bar_height();
    ASSERT_TRUE(run_pumping("xdotool mousemove " + std::to_string(x + 100) + " " + std::to_string(top + 50) +
                            " click 1 mousemove " + std::to_string(x + 300) + " " + std::to_string(top + 200) +
                            " click 3"));
    pump_for(0.2);
    ASSERT_EQ(count_kind(events, platform::EventKind::LeftButtonDown), 1);
    ASSERT_EQ(count_kind(events, platform::EventKind::RightButtonDown), 1);
    for (const platform::Event& e : events) {
        if (e.kind == platform::EventKind::LeftButtonDown) {
            EXPECT_EQ(std::make_pair(e.a, e.b), std::make_pair(100, 50));
        }
        if (e.kind == platform::EventKind::RightButtonDown) {
            EXPECT_EQ(std::make_pair(e.a, e.b), std::make_pair(300, 200));
        }
    }
    EXPECT_GE(count_kind(events, platform::EventKind::MouseMove), 1);

    // A click on the menu bar is the menu's, not the picture's.
    events.clear();
    // Four pixels down is inside the bar, which the first test expects to be at least 14 high.
    ASSERT_TRUE(run_pumping("xdotool mousemove " + std::to_string(x + 300) + " " + std::to_string(y + 4) + " click 1"));
    pump_for(0.2);
    EXPECT_EQ(count_kind(events, platform::EventKind::LeftButtonDown), 0);
    // Escape closes a menu that the click may have opened, so the next test starts with none.
    point_at_picture();
    keys("Escape");
}

TEST_F(SdlWindow, MenuOpensWithAltAndPicksItemsByMnemonic) {
    const Frame frame(1, 9);
    ASSERT_TRUE(present_from_thread(frame));
    point_at_picture();
    keys("alt+f");
    keep_shot("menu");
    // Only a rough floor: the picture has 71680 pixels, and the exact size of the pull-down is not
    // checked.
    const std::vector<uint32_t> open = screen();
    // The pull-down covers the top left of the picture.
    EXPECT_GT(picture_mismatches(open, frame.rgb(), 320, 224), 1000);
    keys("p");
    EXPECT_EQ(count_of(events, platform::EventKind::Command, 40002), 1);
    EXPECT_EQ(count_kind(events, platform::EventKind::KeyDown), 0) << "keys of an open menu are the menu's";
    EXPECT_EQ(picture_mismatches(screen(), frame.rgb(), 320, 224), 0) << "the menu closed";

    // A greyed item cannot be picked; Escape closes the menu.
    events.clear();
    keys("alt+f s Escape");
    EXPECT_EQ(count_kind(events, platform::EventKind::Command), 0);
    EXPECT_EQ(picture_mismatches(screen(), frame.rgb(), 320, 224), 0);

    // Enter picks the highlighted first item; the arrows move to the next menu and item.
    keys("alt+f Return");
    // `events` still holds what came since the last clear, but no Command was in it a moment ago,
    // so the one counted here comes from Enter.
    EXPECT_EQ(count_of(events, platform::EventKind::Command, 40002), 1);
    events.clear();
    // Three picks in one run, each opening its own menu. 40004 is the exit item, yet the window
    // stays open because the loop here only records the command.
    keys("alt+o o alt+h a alt+f x");
    EXPECT_EQ(count_of(events, platform::EventKind::Command, 40005), 1);
    EXPECT_EQ(count_of(events, platform::EventKind::Command, 40006), 1);
    EXPECT_EQ(count_of(events, platform::EventKind::Command, 40004), 1);
    events.clear();
    // alt+f highlights the first menu's first item, Right moves on to the second menu, and Return
    // picks the first item there, 40005.
    keys("alt+f Right Return");
    EXPECT_EQ(count_of(events, platform::EventKind::Command, 40005), 1);

    // The same keys that did nothing while the item was greyed must now pick it. It is greyed
    // again afterwards.
    platform::set_menu_item_enabled(40003, true);
    events.clear();
    keys("alt+f s");
    EXPECT_EQ(count_of(events, platform::EventKind::Command, 40003), 1);
    platform::set_menu_item_enabled(40003, false);
}

// The mnemonic's underline stands below its letter with a clear row between: drawn on the letter's last row,
// it made "(F)" read as "(E)".
TEST_F(SdlWindow, MnemonicUnderlineStandsClearOfItsLetter) {
    pump_for(0.2);
    const std::vector<uint32_t> shot = screen();
    int x0, y0;
    window_origin(&x0, &y0);
    const auto dark = [&](int x, int y) {
        const uint32_t p = shot[(y0 + y) * ScreenWidth + x0 + x];
        return ((p >> 16) & 0xff) < 110 && ((p >> 8) & 0xff) < 110 && (p & 0xff) < 110;
    };
    // The lowest run of four or more dark pixels in the first title is the underline of its "F".
    int lineY = -1, left = 0, right = 0;
    for (int y = 0; y < sdl_window::menu_bar_height(); ++y) {
        for (int x = 0, run = 0; x < 70; ++x) {
            run = dark(x, y) ? run + 1 : 0;
            if (run >= 4) {
                lineY = y;
                right = x;
                left = x - run + 1;
            }
        }
    }
    ASSERT_GT(lineY, 0) << "no underline in the menu bar";
    int touching = 0;
    for (int x = left; x <= right; ++x) touching += dark(x, lineY - 1);
    EXPECT_EQ(touching, 0) << "the underline at row " << lineY << " (x " << left << " to " << right
                           << ") touches its letter";
    EXPECT_LT(lineY, sdl_window::menu_bar_height()) << "inside the bar";
}

TEST_F(SdlWindow, FullscreenEnlargesByAWholeNumberAndMapsClicksBack) {
    const Frame frame(1, 21);
    ASSERT_TRUE(present_from_thread(frame));
    point_at_picture();
    keys("alt+Return");
    pump_for(0.3);
    ASSERT_TRUE(sdl_window::fullscreen());
    SDL_Rect place;
    int k = 0;
    ASSERT_TRUE(sdl_window::picture_place(&place, &k));
    int width, height;
    SDL_GetWindowSize(sdl_window::window(), &width, &height);
    const int menuHeight = sdl_window::menu_bar_height();
    const int expected = std::min(width / 320, (height - menuHeight) / 224);
    EXPECT_EQ(width, ScreenWidth);
    EXPECT_EQ(k, expected);
    EXPECT_EQ(place.w, 320 * k);
    EXPECT_EQ(place.x, (width - place.w) / 2);
    EXPECT_EQ(place.y, menuHeight + (height - menuHeight - place.h) / 2);
    // Xvfb has no window manager to make the window fill the screen: the window is sized by hand, so the X
    // server's own window is the screen, and the enlarged picture is on it whole.
    const std::string geometry = fs::temp_directory_path() / ("pelora-geometry-" + std::to_string(::getpid()));
    ASSERT_TRUE(run_pumping("xwininfo -id " + std::to_string(window_id()) + " > " + geometry));
    const std::string info = [&] {
        std::ifstream in(geometry);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    fs::remove(geometry);
    EXPECT_NE(info.find("Width: " + std::to_string(ScreenWidth)), std::string::npos) << info;
    EXPECT_NE(info.find("Height: " + std::to_string(ScreenHeight)), std::string::npos) << info;
    const std::vector<uint32_t> shot = screen();
    const std::vector<uint32_t> expectedPixels = frame.rgb();
    int x0, y0, wrong = 0;
    window_origin(&x0, &y0);
    for (int y = 0; y < 224; y += 7) {
        for (int x = 0; x < 320; x += 5) {
            const int sx = x0 + place.x + x * k + k / 2, sy = y0 + place.y + y * k + k / 2;
            wrong += sx >= ScreenWidth || sy >= ScreenHeight || shot[sy * ScreenWidth + sx] != expectedPixels[y * 320 + x];
        }
    }
    EXPECT_EQ(wrong, 0) << "the enlarged picture is not on the screen whole";
    // The clicks are SDL's own events at window points: inside the picture they come back as its pixels, on
    // the black border not at all.
    auto click = [](int x, int y) {
        SDL_Event down{};
        down.type = SDL_MOUSEBUTTONDOWN;
        down.button.windowID = SDL_GetWindowID(sdl_window::window());
        down.button.button = SDL_BUTTON_LEFT;
        down.button.state = SDL_PRESSED;
        down.button.clicks = 1;
        down.button.x = x;
        down.button.y = y;
        SDL_PushEvent(&down);
        SDL_Event up = down;
        up.type = SDL_MOUSEBUTTONUP;
        up.button.state = SDL_RELEASED;
        SDL_PushEvent(&up);
        pump_for(0.1);
    };
    events.clear();
    click(place.x + 100 * k + 1, place.y + 50 * k + k - 1);
    click(place.x + 319 * k + k - 1, place.y + 223 * k + k - 1);
    click(place.x - 1, place.y + 10);
    click(place.x + 10, place.y + place.h);
    std::vector<std::pair<int32_t, int32_t>> clicks;
    for (const platform::Event& e : events) {
        if (e.kind == platform::EventKind::LeftButtonDown) clicks.emplace_back(e.a, e.b);
    }
    EXPECT_EQ(clicks, (std::vector<std::pair<int32_t, int32_t>>{{100, 50}, {319, 223}}));
    keys("alt+Return");
    pump_for(0.3);
    EXPECT_FALSE(sdl_window::fullscreen());
    SDL_GetWindowSize(sdl_window::window(), &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 224 + menuHeight);
}

TEST_F(SdlWindow, BoxesOfAnotherThreadBlockOnlyThatThread) {
    point_at_picture();
    // Half a second holds about ten ticks of 50 ms; five are asked for, which leaves room for a
    // slow machine. They land in `events` because the test's own loop is waiting, not a modal one.
    platform::start_timer(7, 50);
    std::atomic<bool> returned{false};
    std::thread playback([&] {
        platform::show_info("データが壊れています");
        returned = true;
    });
    pump_for(0.5);
    keep_shot("info");
    EXPECT_FALSE(returned.load());
    EXPECT_GE(count_of(events, platform::EventKind::Timer, 7), 5) << "the window kept running";
    // Ends the open box with the window still alive. It stays in force until dismiss_boxes(false),
    // which the second thread below depends on.
    platform::dismiss_boxes(true);
    EXPECT_TRUE(pump_until([&] { return returned.load(); }, 2));
    playback.join();
    // While dismissing, a new box of another thread ends at once without the window's help.
    std::thread late([] {
        EXPECT_FALSE(platform::ask_yes_no("もう一度?"));
        platform::DialogModel empty{};
        empty.title = "DIALOG";
        EXPECT_EQ(platform::run_dialog(empty), -1);
        platform::show_info("データが壊れています");
    });
    // Nothing pumps events during this join, so a request that needed the window would hang here.
    late.join();
    platform::dismiss_boxes(false);
    platform::kill_timer(7);

    // Answered from the keyboard: Tab moves to no, y answers yes.
    std::atomic<int> answer{-1};
    // `answer` is -1 while the question is open, then 0 for no or 1 for yes. The pause before the
    // keys lets the box come up, or they would go to the window instead.
    std::thread asking([&] { answer = platform::ask_yes_no("保存しますか?") ? 1 : 0; });
    pump_for(0.3);
    keys("Tab Return");
    EXPECT_TRUE(pump_until([&] { return answer.load() >= 0; }, 2));
    asking.join();
    EXPECT_EQ(answer.load(), 0);
    // Must be reset before the second thread starts: with the old 0 still there, the wait for an
    // answer would end at once.
    answer = -1;
    std::thread asking2([&] { answer = platform::ask_yes_no("保存しますか?") ? 1 : 0; });
    pump_for(0.3);
    keys("y");
    EXPECT_TRUE(pump_until([&] { return answer.load() >= 0; }, 2));
    asking2.join();
    EXPECT_EQ(answer.load(), 1);
}

// A dialog whose check box toggles and whose default button closes it; presses are logged.
std::vector<int16_t> pressLog;
// Ticking the box is this callback's job: the dialog only reports the press. Returning true closes
// the dialog, and run_dialog then gives the id of the pressed control; here that happens for id 1
// alone.
bool press_settings(platform::DialogModel& model, int16_t id, void*) {
    pressLog.push_back(id);
    for (int i = 0; i < model.controlCount; ++i) {
        if (model.controls[i].id == id && model.controls[i].kind == platform::ControlKind::CheckBox) {
            model.controls[i].checked = !model.controls[i].checked;
        }
    }
    return id == 1;
}

platform::DialogModel settings_model() {
    platform::DialogModel model{};
    model.title = "PELORA - 設定";
    model.width = 220;
    model.height = 120;
    auto add = [&](int16_t id, platform::ControlKind kind, const char* text, int x, int y, int w, int h, bool checked) {
        // Controls are stored in the order of the add calls, and the tests rely on it: index 1 is
        // the check box 1003 and index 4 the drop-down 1001. The same order decides where Tab
        // goes.
        platform::DialogControl& c = model.controls[model.controlCount++];
        c.id = id;
        c.kind = kind;
        c.enabled = true;
        c.checked = checked;
        std::snprintf(c.text, sizeof c.text, "%s", text);
        c.x = static_cast<int16_t>(x);
        c.y = static_cast<int16_t>(y);
        c.width = static_cast<int16_t>(w);
        c.height = static_cast<int16_t>(h);
    };
    add(-1, platform::ControlKind::GroupBox, "共通設定", 5, 45, 205, 50, false);
    add(1003, platform::ControlKind::CheckBox, "REMIXデータ", 15, 55, 80, 15, false);
    add(1007, platform::ControlKind::CheckBox, "拡大表示", 115, 55, 80, 15, true);
    add(-1, platform::ControlKind::Label, "CD-ROMドライブ", 10, 20, 57, 15, false);
    // The entries are one string, each ended by a newline. `selected` counts from 0, so 2 below is
    // C.
    add(1001, platform::ControlKind::DropDown, "A\nB\nC\nD\n", 70, 20, 25, 90, false);
    model.controls[model.controlCount - 1].selected = 2;
    add(1, platform::ControlKind::Button, "終了", 160, 100, 50, 15, true);
    model.press = press_settings;
    return model;
}

TEST_F(SdlWindow, DialogOfAnotherThreadAnswersTheKeyboard) {
    point_at_picture();
    pressLog.clear();
    platform::DialogModel model = settings_model();
    // -100 stands for "not returned yet". -1 would not do, as run_dialog gives that when it ends
    // without an answer.
    std::atomic<int> closedBy{-100};
    std::thread playback([&] { closedBy = platform::run_dialog(model); });
    pump_for(0.3);
    keep_shot("dialog");
    // Focus starts on the first control that takes it: space ticks it; Tab, Tab reach the drop-down,
    // where Down chooses the next drive; Enter presses the default button.
    keys("space Tab Tab Down Return");
    EXPECT_TRUE(pump_until([&] { return closedBy.load() != -100; }, 2));
    // `model` and `pressLog` are checked only after the join, when the dialog's thread no longer
    // uses them.
    playback.join();
    EXPECT_EQ(closedBy.load(), 1);
    EXPECT_EQ(pressLog, (std::vector<int16_t>{1003, 1001, 1}));
    EXPECT_TRUE(model.controls[1].checked);
    EXPECT_EQ(model.controls[4].selected, 3);
}

// A dialog like the save/load dialog: a row of a slot button, its label and its field per slot, the cancel
// button first. Its slot buttons ask before they act, and the answer is no.
bool press_asking(platform::DialogModel& model, int16_t id, void*) {
    pressLog.push_back(id);
    if (id == 2) return true;
    char text[64];
    std::snprintf(text, sizeof text, "No.%dにセーブします", id - 1010);
    platform::ask_yes_no(text);
    (void)model;
    return false;
}

platform::DialogModel asking_model() {
    platform::DialogModel model{};
    model.title = "PELORA - セーブ/ロード";
    model.width = 171;
    model.height = 113;
    model.press = press_asking;
    auto add = [&](int16_t id, platform::ControlKind kind, const char* text, int x, int y, int w, int h) {
        platform::DialogControl& c = model.controls[model.controlCount++];
        c.id = id;
        c.kind = kind;
        c.enabled = true;
        c.checked = id == 2;
        std::snprintf(c.text, sizeof c.text, "%s", text);
        c.x = static_cast<int16_t>(x);
        c.y = static_cast<int16_t>(y);
        c.width = static_cast<int16_t>(w);
        c.height = static_cast<int16_t>(h);
    };
    add(2, platform::ControlKind::Button, "ｷｬﾝｾﾙ", 112, 91, 50, 14);
    for (int k = 0; k < 5; ++k) {
        const int y = 3 + 16 * k;
        add(static_cast<int16_t>(1011 + k), platform::ControlKind::Button, "SAVE", 33, y, 32, 13);
        add(-1, platform::ControlKind::Label, "DATA", 2, y + 2, 30, 14);
        add(-1, platform::ControlKind::Field, "00:12:34", 108, y, 54, 13);
    }
    return model;
}

// The rows (top, bottom; -1, -1 when none) of the window's pixels that differ between two screens; with
// `firstBlock`, only the first run of rows that all differ somewhere.
std::pair<int, int> changed_rows(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool firstBlock = false) {
    int x0, y0, width, height;
    window_origin(&x0, &y0);
    SDL_GetWindowSize(sdl_window::window(), &width, &height);
    int top = -1, bottom = -1;
    for (int y = y0; y < y0 + height; ++y) {
        bool differs = false;
        for (int x = x0; x < x0 + width && !differs; ++x) differs = a[y * ScreenWidth + x] != b[y * ScreenWidth + x];
        if (!differs) {
            if (firstBlock && top >= 0) break;
            continue;
        }
        if (top < 0) top = y;
        bottom = y;
    }
    return {top, bottom};
}

// A confirmation asked from a dialog stands clear of the slot it asks about, and once answered the dialog is
// back at once, as it was, without waiting for the mouse to move.
TEST_F(SdlWindow, ConfirmationKeepsItsSlotInSightAndTheDialogComesBackAtOnce) {
    point_at_picture();
    pressLog.clear();
    platform::DialogModel model = asking_model();
    std::atomic<int> closedBy{-100};
    std::thread playback([&] { closedBy = platform::run_dialog(model); });
    pump_for(0.4);
    const std::vector<uint32_t> base = screen();  // the focus on the cancel button
    for (const int slot : {0, 2, 4}) {
        SCOPED_TRACE(slot);
        std::string tabs;
        for (int i = 0; i <= slot; ++i) tabs += " Tab";
        keys(tabs);
        const std::vector<uint32_t> focused = screen();
        const auto ring = changed_rows(base, focused, true);  // the focus ring around the slot's button
        // The press runs the confirmation's own modal loop on this thread, so the keys and the screenshots
        // of it come from one command that runs meanwhile.
        const std::string askedFile = screen_path("asked"), afterFile = screen_path("after");
        ASSERT_TRUE(run_pumping("xdotool key Return; sleep 0.5; import -window root -depth 8 rgb:" + askedFile +
                                "; xdotool key n; sleep 0.4; import -window root -depth 8 rgb:" + afterFile));
        const std::vector<uint32_t> asked = screen_file(askedFile), after = screen_file(afterFile);
        ASSERT_GE(changed_rows(focused, asked).first, 0) << "no confirmation shown";
        // The slot's row (its button's focus ring and what stands beside it) is as it was: not covered.
        const int slotTop = ring.first, slotBottom = ring.second;
        int x0, y0, width, height;
        window_origin(&x0, &y0);
        SDL_GetWindowSize(sdl_window::window(), &width, &height);
        int covered = 0, firstX = -1, firstY = -1;
        for (int y = slotTop; y <= slotBottom; ++y) {
            for (int x = x0; x < x0 + width; ++x) {
                if (focused[y * ScreenWidth + x] == asked[y * ScreenWidth + x]) continue;
                if (covered++ == 0) firstX = x, firstY = y;
            }
        }
        EXPECT_EQ(covered, 0) << "the confirmation covers its slot (rows " << slotTop << " to " << slotBottom
                              << "), first at " << firstX << ", " << firstY;
        // No mouse moved since the answer.
        const auto left = changed_rows(focused, after);
        EXPECT_EQ(left.first, -1) << "the dialog is not back as it was: rows " << left.first << " to " << left.second
                                  << " differ";
        std::string back;  // to the cancel button again
        for (int i = 0; i <= slot; ++i) back += " shift+Tab";
        keys(back);
    }
    keys("Escape");
    EXPECT_TRUE(pump_until([&] { return closedBy.load() != -100; }, 2));
    playback.join();
    EXPECT_EQ(closedBy.load(), 2);
}

TEST_F(SdlWindow, BoxOfTheInterfaceThreadKeepsTheWindowServing) {
    point_at_picture();
    platform::start_timer(104, 100);
    std::atomic<bool> presented{false}, sent{false};
    const Frame frame(1, 3);
    std::thread playback([&] {
        platform::sleep_ms(150);
        platform::present_frame(frame.source);
        presented = true;
        platform::send_window_message(40007);
        sent = true;
    });
    // Return only once the playback thread has been served (however late a busy machine lets it run),
    // and after the box has been up long enough for the timer's ticks.
    std::thread typist([&sent] {
        const auto shown = Clock::now();
        while (!sent.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_until(shown + std::chrono::milliseconds(700));
        std::system("xdotool key Return");
    });
    messages.clear();
    platform::show_info("mallocエラー");  // returns when Return is typed
    typist.join();
    playback.join();
    platform::kill_timer(104);
    EXPECT_TRUE(presented.load());
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(messages, std::vector<uint32_t>{40007});
    EXPECT_EQ(messageThread, std::this_thread::get_id());
    EXPECT_GE(count_of(handled, platform::EventKind::Timer, 104), 4);
    EXPECT_EQ(count_kind(handled, platform::EventKind::KeyDown), 0);
}

TEST_F(SdlWindow, SentMessageRunsOnTheInterfaceThreadAndEndsTheWait) {
    messages.clear();
    std::thread playback([] {
        platform::sleep_ms(100);
        platform::send_window_message(40007);
    });
    // The message is sent after 100 ms, into a wait of up to 2000 ms. If it did not end that wait,
    // the time would pass the 1000 ms limit; a wait shorter than the limit would prove nothing.
    const auto start = Clock::now();
    platform::Event event;
    while (messages.empty() && Clock::now() - start < std::chrono::seconds(3)) platform::wait_event(event, 2000);
    const auto waited = Clock::now() - start;
    playback.join();
    EXPECT_EQ(messages, std::vector<uint32_t>{40007});
    EXPECT_EQ(messageThread, std::this_thread::get_id());
    EXPECT_LT(waited, std::chrono::milliseconds(1000)) << "the wait went on after the message";
}

TEST_F(SdlWindow, DropsReportTheFirstPathOnlyWhenAccepted) {
    // Imitates SDL's sequence for one drop: begin, one event for each file, complete. The two
    // paths of the second drop thus belong together, and only the first may be reported.
    auto drop = [](std::initializer_list<const char*> paths) {
        SDL_Event begin{};
        begin.type = SDL_DROPBEGIN;
        SDL_PushEvent(&begin);
        for (const char* path : paths) {
            SDL_Event file{};
            file.type = SDL_DROPFILE;
            // SDL leaves it to the receiver to free this string with SDL_free, so it has to be
            // allocated by SDL; a literal could not be freed.
            file.drop.file = SDL_strdup(path);
            SDL_PushEvent(&file);
        }
        SDL_Event complete{};
        complete.type = SDL_DROPCOMPLETE;
        SDL_PushEvent(&complete);
    };
    platform::accept_dropped_files(false);
    drop({"/tmp/A.DAT"});
    pump_for(0.1);
    EXPECT_EQ(count_kind(events, platform::EventKind::FilesDropped), 0);
    platform::accept_dropped_files(true);
    drop({"/tmp/B.DAT", "/tmp/C.DAT"});
    std::string first;
    const auto end = Clock::now() + std::chrono::milliseconds(300);
    // pump_until would set the path to null, so this loop waits by itself and copies the path
    // before the next wait_event.
    while (Clock::now() < end) {
        platform::Event event;
        if (platform::wait_event(event, 20) && event.kind == platform::EventKind::FilesDropped) {
            EXPECT_TRUE(first.empty()) << "a second path of one drop: " << event.path;
            first = event.path;
        }
    }
    EXPECT_EQ(first, "/tmp/B.DAT");
    platform::accept_dropped_files(false);
}

TEST_F(SdlWindow, F12SavesThePictureShown) {
    const fs::path folder = fs::temp_directory_path() / ("pelora-shots-" + std::to_string(::getpid()));
    setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
    const Frame frame(1, 11);
    ASSERT_TRUE(present_from_thread(frame));
    point_at_picture();
    keys("F12");
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(folder / "Pelora")) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    formats::IndexedImage image;
    ASSERT_EQ(formats::read_png(saved[0].string(), image), "");
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 224);
    const std::vector<uint32_t> expected = frame.rgb();
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const uint8_t* rgb = &image.palette[3 * image.pixels[i]];
        wrong += (static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]) != expected[i];
    }
    EXPECT_EQ(wrong, 0);
    fs::remove_all(folder);
}

TEST_F(SdlWindow, IdleWindowSleeps) {
    // At this interval the window has little reason to wake. A loop that polled instead of
    // sleeping would show up in the CPU time.
    platform::start_timer(104, 1000);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(1500)) {
        platform::Event event;
        platform::wait_event(event, 1000);
    }
    getrusage(RUSAGE_SELF, &after);
    platform::kill_timer(104);
    auto micros = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
    // User plus system time, counted over all threads of the process. The limit of 30000
    // microseconds is 2 % of 1.5 seconds.
    const long used = micros(after.ru_utime) - micros(before.ru_utime) + micros(after.ru_stime) - micros(before.ru_stime);
    EXPECT_LT(used, 30000) << "CPU microseconds over 1.5 s of idle waiting";
}

// Last: closing the window answers the box that another thread has open, and every later request at once.
TEST_F(SdlWindow, ClosingAnswersEveryRequest) {
    std::atomic<int> answer{-1};
    std::thread playback([&] { answer = platform::ask_yes_no("終了しますか?") ? 1 : 0; });
    pump_for(0.3);
    EXPECT_EQ(answer.load(), -1);
    // Called while the question is still open. The join that follows takes no events, so closing
    // must itself release the waiting thread, and the answer is no.
    platform::close_window();
    playback.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(sdl_window::window(), nullptr);

    const auto start = Clock::now();
    // With no window left, each of these calls must come back by itself: the picture, box and
    // message lead to nothing, the dialog gives -1 and the question no. All five together get 500
    // ms.
    std::thread late([] {
        const Frame frame(1);
        platform::present_frame(frame.source);
        platform::show_info("late");
        platform::send_window_message(40007);
        platform::DialogModel model = settings_model();
        EXPECT_EQ(platform::run_dialog(model), -1);
        EXPECT_FALSE(platform::ask_yes_no("late"));
    });
    late.join();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    platform::Event event;
    // Without a window the wait reports no event.
    EXPECT_FALSE(platform::wait_event(event, 10));
}

}  // namespace
