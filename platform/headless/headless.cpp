// The headless platform: a virtual (or real) clock, and every window and sound service recorded instead
// of shown, so tests and pelora-tool run the engine exactly, instantly and without a display.
#include "platform/headless/headless.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "formats/cd_time.h"
#include "platform/disc_source.h"
#include "platform/platform.h"
#include "platform/show_clock.h"
#include "platform/verbose.h"

namespace {

std::atomic<bool> virtualClock{true};
std::atomic<uint32_t> virtualNow{0};
std::atomic<uint64_t> virtualRealUs{0};  // the real time that passed on the virtual clock
std::atomic<headless::SleepHook> sleepHook{nullptr};
std::atomic<void*> sleepContext{nullptr};
std::atomic<bool> quiet{false};

// One lock guards every record below; nothing here is on a path that must not wait.
std::mutex recordLock;

// A ring: text number n goes to slot n % MaxTexts, while textCount keeps counting past the size of
// the table.
char texts[headless::MaxTexts][headless::MaxTextBytes];
int textCount = 0;
bool answers[64];
int answerCount = 0;
int answerNext = 0;

char windowTitle[256] = "PELORA";
constexpr int FirstCommand = 40000;
constexpr int CommandCount = 16;
bool menuEnabled[CommandCount] = {true, true, true, true, true, true, true, true,
                                  true, true, true, true, true, true, true, true};
std::atomic<platform::MessageHandler> messageHandler{nullptr};

constexpr int PixelBytes = formats::FrameWidth * formats::FrameHeight;
uint8_t framePixels[PixelBytes];
bool frameNarrow = false;
int frameScale = 1;
int presents = 0;
std::atomic<headless::PresentHook> presentHook{nullptr};
std::atomic<void*> presentContext{nullptr};

// Not a ring, unlike texts: once the table is full, later events are only counted, so the earliest
// ones stay readable.
headless::EventRecord events[headless::MaxEvents];
int eventCount = 0;
const uint8_t* waveImage = nullptr;
uint32_t waveSize = 0;

// Indexed directly by a uint8_t track number, so 256 entries make a range check unnecessary. Zero,
// the initial value, means the track is missing.
uint32_t trackLength[256];
const platform::Disc* cdDisc = nullptr;  // when set, the lengths are the disc's own
bool encodedNoted[256];
bool cdAvailable = true;
// Starts at 1 because 0 means "no device", both as the result of cd_open and in playingDevice.
uint32_t nextDevice = 1;
uint32_t playingDevice = 0;
// Has meaning only while playingDevice is not 0.
uint32_t playEndMs = 0;
std::atomic<platform::CdNoticeHandler> cdNotice{nullptr};

int16_t presses[64];
int windowScale = 1;
uint32_t timerPeriod[headless::MaxTimers];
bool dropsAccepted = false;
int raises = 0;
std::atomic<bool> boxesDismissed{false};
int pressCount = 0;
int pressNext = 0;

// Caller holds recordLock.
void record(headless::Event event, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    // Reading the clock here is fine under the lock, since now_ms takes none.
    if (eventCount < headless::MaxEvents) events[eventCount] = {platform::now_ms(), event, a, b, c};
    ++eventCount;
}

// Delivers the end notice of a play whose virtual end time has come.
void deliver_due_cd_notice(uint32_t now) {
    uint32_t device = 0;
    {
        std::lock_guard<std::mutex> guard(recordLock);
        // The signed difference keeps the comparison right when the 32-bit clock wraps: with an
        // end at 0xFFFFFFF0 and now at 0x10 the difference is 32, so the play is due, although now
        // is the smaller number.
        if (playingDevice != 0 && static_cast<int32_t>(now - playEndMs) >= 0) {
            device = playingDevice;
            // Cleared before the handler runs, so one play gives at most one notice, and a new
            // cd_play made by the handler is not wiped out afterwards.
            playingDevice = 0;
            record(headless::Event::CdNotice, device);
        }
    }
    // Outside the lock, because a handler that calls cd_play or cd_close takes recordLock itself
    // and would otherwise deadlock.
    if (device != 0) {
        if (auto handler = cdNotice.load(std::memory_order_relaxed)) handler(device);
    }
}

}  // namespace

namespace platform {

// The show's clock at the fast-forward speed (platform/show_clock.h). On the virtual clock a sleep
// advances the show by exactly its length and the virtual real time by its length over the speed.
uint32_t now_ms() {
    if (virtualClock.load(std::memory_order_relaxed)) return virtualNow.load(std::memory_order_relaxed);
    using namespace std::chrono;
    const auto real = static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    return static_cast<uint32_t>(show_time_us(real) / 1000);
}

void sleep_ms(uint32_t ms) {
    if (!virtualClock.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::microseconds(real_sleep_us(ms)));
        return;
    }
    virtualRealUs.fetch_add(real_sleep_us(ms), std::memory_order_relaxed);
    const uint32_t now = virtualNow.fetch_add(ms, std::memory_order_relaxed) + ms;
    deliver_due_cd_notice(now);
    if (auto hook = sleepHook.load(std::memory_order_relaxed)) hook(now, sleepContext.load(std::memory_order_relaxed));
}

// The headless platform shows the system's texts as written, whatever the locale.
const char* ui_text(const char* text) { return text; }

void show_info(const char* text) {
    {
        std::lock_guard<std::mutex> guard(recordLock);
        char* slot = texts[textCount % headless::MaxTexts];
        std::snprintf(slot, headless::MaxTextBytes, "%s", text);
        ++textCount;
    }
    if (!quiet.load(std::memory_order_relaxed)) print_message(text);
}

bool ask_yes_no(const char* text) {
    // Records the question among the information texts. It must come before the guard, since
    // show_info locks recordLock itself.
    show_info(text);
    std::lock_guard<std::mutex> guard(recordLock);
    return answerNext < answerCount ? answers[answerNext++] : false;
}

void set_title(const char* text) {
    std::lock_guard<std::mutex> guard(recordLock);
    std::snprintf(windowTitle, sizeof windowTitle, "%s", text);
}

void set_menu_item_enabled(int command, bool enabled) {
    std::lock_guard<std::mutex> guard(recordLock);
    // Commands outside 40000 to 40015 are ignored, which keeps the index within the table.
    if (command >= FirstCommand && command < FirstCommand + CommandCount) menuEnabled[command - FirstCommand] = enabled;
}

void present_frame(const formats::FrameSource& frame) {
    {
        std::lock_guard<std::mutex> guard(recordLock);
        std::memcpy(framePixels, frame.pixels, PixelBytes);
        frameNarrow = frame.narrow;
        frameScale = frame.scale;
        ++presents;
    }
    if (auto hook = presentHook.load(std::memory_order_relaxed)) {
        hook(frame, now_ms(), presentContext.load(std::memory_order_relaxed));
    }
}

void set_message_handler(MessageHandler handler) { messageHandler.store(handler, std::memory_order_relaxed); }

void send_window_message(uint32_t message) {
    // Runs the handler directly on the calling thread, which gives the promised wait until it has
    // finished.
    if (auto handler = messageHandler.load(std::memory_order_relaxed)) handler(message);
}

void play_wave(const uint8_t* image, size_t size) {
    std::lock_guard<std::mutex> guard(recordLock);
    // Keeps the pointer, not the bytes: last_wave is useful only while the caller's image is still
    // alive. stop_wave leaves it in place.
    waveImage = image;
    waveSize = static_cast<uint32_t>(size);
    record(headless::Event::WavePlay, waveSize);
}

void stop_wave() {
    std::lock_guard<std::mutex> guard(recordLock);
    record(headless::Event::WaveStop);
}

uint32_t cd_open() {
    std::lock_guard<std::mutex> guard(recordLock);
    // A failed open uses up no identifier and is still recorded, with device 0.
    const uint32_t device = cdAvailable ? nextDevice++ : 0;
    record(headless::Event::CdOpen, device);
    return device;
}

bool cd_set_tmsf_format(uint32_t device) {
    std::lock_guard<std::mutex> guard(recordLock);
    record(headless::Event::CdSetFormat, device);
    return device != 0;
}

bool cd_track_length(uint32_t device, uint8_t track, uint32_t* msf) {
    std::lock_guard<std::mutex> guard(recordLock);
    record(headless::Event::CdLength, device, track);
    if (device == 0) return false;
    // A disc's own length first; a compressed track file's only its decoder tells, and a caller that
    // decoded it (render) sets it with headless::set_cd_track_length.
    if (cdDisc != nullptr && disc_track_length(*cdDisc, track, msf)) return true;
    if (cdDisc != nullptr && trackLength[track] == 0) {
        const DiscTrack* found = disc_track(*cdDisc, track);
        if (found != nullptr && found->store == TrackStore::Encoded && !encodedNoted[track]) {
            encodedNoted[track] = true;
            if (!quiet.load(std::memory_order_relaxed)) {
                std::fprintf(stderr, "pelora-tool: the length of track %d (%s) is not known; here it is silent\n", track,
                             cdDisc->files[found->file].name);
            }
        }
        return false;
    }
    if (trackLength[track] == 0) return false;
    *msf = trackLength[track];
    return true;
}

bool cd_play(uint32_t device, uint32_t fromTmsf, uint32_t toTmsf) {
    std::lock_guard<std::mutex> guard(recordLock);
    record(headless::Event::CdPlay, device, fromTmsf, toTmsf);
    if (device == 0) return false;
    const uint32_t from = formats::cd_time_ms(formats::unpack_tmsf(fromTmsf));
    const uint32_t to = formats::cd_time_ms(formats::unpack_tmsf(toTmsf));
    playingDevice = device;
    playEndMs = now_ms() + (to > from ? to - from : 0);
    return true;
}

void cd_stop(uint32_t device, bool wait) {
    std::lock_guard<std::mutex> guard(recordLock);
    record(headless::Event::CdStop, device, wait ? 1 : 0);
    // Drops the pending end notice, but only for the device that is playing; a stale identifier
    // leaves the current play alone.
    if (device == playingDevice) playingDevice = 0;
}

void cd_close(uint32_t device) {
    std::lock_guard<std::mutex> guard(recordLock);
    record(headless::Event::CdClose, device);
    if (device == playingDevice) playingDevice = 0;
}

void set_cd_notice_handler(CdNoticeHandler handler) { cdNotice.store(handler, std::memory_order_relaxed); }

void set_cd_disc(const Disc* disc) {
    std::lock_guard<std::mutex> guard(recordLock);
    cdDisc = disc;
    // The notes belong to the previous disc, so the new disc's compressed tracks are reported
    // afresh.
    for (bool& noted : encodedNoted) noted = false;
}

// Feeds the scripted ids to the model one by one until a press closes the dialog. Ids are not
// checked against the model's controls or their enabled state. Unused presses stay in the script
// for the next dialog.
int16_t run_dialog(DialogModel& model) {
    for (;;) {
        int16_t id;
        {
            std::lock_guard<std::mutex> guard(recordLock);
            if (pressNext >= pressCount) return -1;
            id = presses[pressNext++];
        }
        // Called with the lock released, since a press may open a box or another dialog. A model
        // without a press function closes on the first id.
        if (model.press == nullptr || model.press(model, id, model.context)) return id;
    }
}

// The headless sound output is always open; its tracks are set with headless::set_cd_track_length.
bool open_audio() { return true; }
void close_audio() {}
void set_track_folder(const char*) {}
void set_verbose(bool on) { set_verbose_logging(on); }

// The headless window: no events ever arrive; what the window procedure asks of it is recorded.
void set_event_handler(EventHandler) {}

void set_menu_bar(const Menu*, int) {}

bool open_window(int scale, bool) {
    std::lock_guard<std::mutex> guard(recordLock);
    windowScale = scale;
    return true;
}

void close_window() {}  // the record keeps only the scale the window was opened at

void set_window_scale(int scale) {
    std::lock_guard<std::mutex> guard(recordLock);
    windowScale = scale;
}

bool wait_event(Event& event, uint32_t) {
    // Returns at once without advancing the virtual clock; the event is reset to kind None, so the
    // caller never reads an old one.
    event = Event{};
    return false;
}

void start_timer(int id, uint32_t periodMs) {
    std::lock_guard<std::mutex> guard(recordLock);
    // Only the period is noted, and no Timer event follows. A period of 0 reads back like a
    // stopped timer.
    if (id >= 0 && id < headless::MaxTimers) timerPeriod[id] = periodMs;
}

void kill_timer(int id) {
    std::lock_guard<std::mutex> guard(recordLock);
    if (id >= 0 && id < headless::MaxTimers) timerPeriod[id] = 0;
}

void accept_dropped_files(bool on) {
    std::lock_guard<std::mutex> guard(recordLock);
    dropsAccepted = on;
}

void raise_window() {
    std::lock_guard<std::mutex> guard(recordLock);
    ++raises;
}

void dismiss_boxes(bool on) { boxesDismissed.store(on, std::memory_order_relaxed); }

void close_on_signals() {}

}  // namespace platform

namespace headless {

void use_virtual_clock(bool on) { virtualClock.store(on, std::memory_order_relaxed); }
void set_virtual_time(uint32_t ms) {
    virtualNow.store(ms, std::memory_order_relaxed);
    virtualRealUs.store(uint64_t{ms} * 1000, std::memory_order_relaxed);
}
uint32_t virtual_real_ms() { return static_cast<uint32_t>(virtualRealUs.load(std::memory_order_relaxed) / 1000); }
void set_sleep_hook(SleepHook hook, void* context) {
    sleepContext.store(context, std::memory_order_relaxed);
    sleepHook.store(hook, std::memory_order_relaxed);
}

void set_quiet(bool on) { quiet.store(on, std::memory_order_relaxed); }

int info_count() {
    std::lock_guard<std::mutex> guard(recordLock);
    return textCount;
}

const char* info_text(int index) {
    std::lock_guard<std::mutex> guard(recordLock);
    // After 70 texts the oldest kept is number 6, so index 0 reads slot 6 and index 63 reads
    // number 69 in slot 5.
    const int first = textCount > MaxTexts ? textCount - MaxTexts : 0;
    if (index < 0 || first + index >= textCount) return "";
    return texts[(first + index) % MaxTexts];
}

const char* last_info() {
    std::lock_guard<std::mutex> guard(recordLock);
    // Points into the ring, so the text changes once 64 further texts have come round to its slot.
    return textCount == 0 ? "" : texts[(textCount - 1) % MaxTexts];
}

void script_answers(const bool* list, int count) {
    std::lock_guard<std::mutex> guard(recordLock);
    // A longer list is cut to its first 64 answers. A new script replaces the old one, used up or
    // not.
    answerCount = count < 64 ? count : 64;
    for (int i = 0; i < answerCount; ++i) answers[i] = list[i];
    answerNext = 0;
}

const char* title() {
    // A copy of the caller's own: a playback thread may retitle the window while it is read.
    thread_local char copy[sizeof windowTitle];
    std::lock_guard<std::mutex> guard(recordLock);
    std::memcpy(copy, windowTitle, sizeof copy);
    return copy;
}

bool menu_item_enabled(int command) {
    std::lock_guard<std::mutex> guard(recordLock);
    if (command < FirstCommand || command >= FirstCommand + CommandCount) return false;
    return menuEnabled[command - FirstCommand];
}

int window_scale() {
    std::lock_guard<std::mutex> guard(recordLock);
    return windowScale;
}

uint32_t timer_period(int id) {
    std::lock_guard<std::mutex> guard(recordLock);
    return id >= 0 && id < MaxTimers ? timerPeriod[id] : 0;
}

bool drops_accepted() {
    std::lock_guard<std::mutex> guard(recordLock);
    return dropsAccepted;
}

int raise_count() {
    std::lock_guard<std::mutex> guard(recordLock);
    return raises;
}

bool boxes_dismissed() { return boxesDismissed.load(std::memory_order_relaxed); }

int present_count() {
    std::lock_guard<std::mutex> guard(recordLock);
    return presents;
}
const uint8_t* presented_pixels() { return framePixels; }
bool presented_narrow() { return frameNarrow; }
int presented_scale() { return frameScale; }
void set_present_hook(PresentHook hook, void* context) {
    presentContext.store(context, std::memory_order_relaxed);
    presentHook.store(hook, std::memory_order_relaxed);
}

int event_count() {
    std::lock_guard<std::mutex> guard(recordLock);
    return eventCount;
}
const EventRecord& event(int index) {
    // Static, so the reference returned for a bad index stays valid after the call.
    static const EventRecord none{0, Event::None, 0, 0, 0};
    std::lock_guard<std::mutex> guard(recordLock);
    // Both upper checks are needed, because eventCount goes on rising past MaxEvents.
    if (index < 0 || index >= eventCount || index >= MaxEvents) return none;
    return events[index];
}
const uint8_t* last_wave() { return waveImage; }
uint32_t last_wave_size() { return waveSize; }
void set_cd_track_length(uint8_t track, uint32_t msf) {
    std::lock_guard<std::mutex> guard(recordLock);
    trackLength[track] = msf;
}
bool cd_available(bool on) {
    std::lock_guard<std::mutex> guard(recordLock);
    // Handing back the old setting lets a test restore it when done.
    const bool was = cdAvailable;
    cdAvailable = on;
    return was;
}

void script_presses(const int16_t* ids, int count) {
    std::lock_guard<std::mutex> guard(recordLock);
    pressCount = count < 64 ? count : 64;
    for (int i = 0; i < pressCount; ++i) presses[i] = ids[i];
    pressNext = 0;
}

void clear_records() {
    std::lock_guard<std::mutex> guard(recordLock);
    textCount = 0;
    answerCount = answerNext = 0;
    std::snprintf(windowTitle, sizeof windowTitle, "PELORA");
    for (bool& enabled : menuEnabled) enabled = true;
    presents = 0;
    eventCount = 0;
    waveImage = nullptr;
    waveSize = 0;
    playingDevice = 0;
    pressCount = pressNext = 0;
    script_chooser(nullptr, 0);
    windowScale = 1;
    for (uint32_t& period : timerPeriod) period = 0;
    dropsAccepted = false;
    raises = 0;
    boxesDismissed.store(false, std::memory_order_relaxed);
    clear_display_records();
}

}  // namespace headless
