// The directive interpreter: the scan loop over the prefix-coded program, the control-flow, variable and
// sound directives, and the frame step that composes, paces and presents each frame or drops it.
#include <cstring>

#include "state/setting_words.h"
#include "engine/directives.h"
#include "engine/opcodes.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "video/video.h"

namespace engine {

namespace {

constexpr uint32_t IdleSleepMs = 48;

void idle_step() { ++Engine.IdleCount; }

// The backward jump of a waiting loop that is not done yet: to the top entry's return position, or on
// behind the directive with a message when no loop is open.
int32_t wait_back() {
    EngineState& e = Engine;
    if (e.loopCount <= 0) {
        show_message(NoLoopStartText);
        return Behind;
    }
    if (e.IdleCount > 0) {
        // The body did no work beyond frames: the loop must not spin at full speed.
        e.IdleCount = 2;
        platform::sleep_ms(IdleSleepMs);
    } else if (OnBusyPass != nullptr) {
        OnBusyPass();
    }
    return e.LoopStack[e.loopCount - 1].returnPosition;
}

// The end of a waiting loop: the loop is left and the frame timing starts afresh from now.
int32_t wait_done() {
    EngineState& e = Engine;
    if (e.loopCount > 0) --e.loopCount;
    e.FrameReference = platform::now_ms();
    return Behind;
}

int32_t play_voice_operand(int32_t p, int16_t kind) {
    const uint8_t v = byte_at(p);
    if (v >= Prefix) {
        stop_voice();
    } else {
        start_voice(static_cast<int16_t>(v + 1), kind);
    }
    return Behind;
}

int32_t store_variable(int32_t p, bool add) {
    const uint8_t n = byte_at(p);
    const int16_t v = value_at(p + 1);
    if (n >= WorkVariableCount) {
        show_message(IndexText);
        return Behind;
    }
    int16_t& slot = Engine.WorkVariables[n];
    slot = add ? static_cast<int16_t>(slot + v) : v;
    return Behind;
}

}  // namespace

scene::Scene& running_scene() {
    const int16_t position = current_scene();
    return scene::Load.scenes[position >= 0 && position < scene::MaxPositions ? position : 0];
}

scene::Sprite* scene_sprite(int n) {
    scene::Scene& s = running_scene();
    if (n < 0 || n >= s.spriteCount || n >= scene::MaxSprites) return nullptr;
    return s.sprites[n];
}

void show_message(const char* text) { platform::show_info(text); }

void start_voice(int16_t position, int16_t kind) {
    // A second voice refused while a main voice plays, and a position without a voice, start nothing.
    const bool started = sound::play_voice(position, kind) == 0 && sound::VoiceKind.load(std::memory_order_relaxed) == kind;
    if (started && OnSoundEvent != nullptr) OnSoundEvent(SoundEvent::VoiceStarted, position, kind);
}

void stop_voice() {
    sound::stop_voice();
    if (OnSoundEvent != nullptr) OnSoundEvent(SoundEvent::VoiceStopped, 0, 0);
}

int32_t op_end(int32_t) {
    // Only a running program finishes: a stop or skip that came in meanwhile is kept, not overwritten.
    int16_t expected = Running;
    PlayState.compare_exchange_strong(expected, Finished, std::memory_order_relaxed);
    return Behind;
}

int32_t op_frame(int32_t p) {
    frame_step(static_cast<int16_t>(byte_at(p)));
    idle_step();
    return Behind;
}

int32_t op_no_directive(int32_t) {
    idle_step();
    return Behind;
}

int32_t op_prefix_again(int32_t p) {
    idle_step();
    return p - 1;
}

int32_t op_loop_start(int32_t p) {
    EngineState& e = Engine;
    if (e.loopCount >= LoopDepth) {
        show_message(LoopNestText);
    } else {
        e.LoopStack[e.loopCount++] = {static_cast<int16_t>(p + 1), static_cast<int16_t>(byte_at(p))};
    }
    e.IdleCount = 2;
    return Behind;
}

int32_t op_loop_end(int32_t) {
    EngineState& e = Engine;
    if (e.loopCount <= 0) {
        show_message(NoLoopStartText);
        return Behind;
    }
    LoopEntry& top = e.LoopStack[e.loopCount - 1];
    top.remaining = static_cast<int16_t>(top.remaining - 1);
    if (top.remaining > 0) return top.returnPosition;
    --e.loopCount;
    return Behind;
}

int32_t op_play_track(int32_t p) {
    sound::play_track(byte_at(p));
    if (OnSoundEvent != nullptr) OnSoundEvent(SoundEvent::TrackPlayed, byte_at(p), 0);
    Engine.TimeBase = platform::now_ms();
    return Behind;
}

int32_t op_loop_until_time(int32_t p) {
    const int32_t duration = word_at(p) * 60000 + word_at(p + 2) * 1000 + word_at(p + 4) * 10;
    const uint32_t due = Engine.TimeBase + static_cast<uint32_t>(duration);
    if (platform::now_ms() < due) return wait_back();
    return wait_done();
}

int32_t op_play_voice(int32_t p) { return play_voice_operand(p, sound::MainVoice); }
int32_t op_play_second_voice(int32_t p) { return play_voice_operand(p, sound::SecondVoice); }

int32_t op_loop_while_voice(int32_t) {
    if (sound::voice_playing() == sound::MainVoice) return wait_back();
    return wait_done();
}

int32_t op_set_variable(int32_t p) { return store_variable(p, false); }
int32_t op_add_variable(int32_t p) { return store_variable(p, true); }

int frame_step(int16_t ticks) {
    EngineState& e = Engine;
    video::LayerState& l = video::Layers;
    scene::Scene& s = running_scene();
    // A slot naming no entry of the scene's frame maps shows nothing, as slot 255 does.
    l.PlaneAMap = l.PlaneAMapSlot < scene::MaxFrameMaps ? s.frameMaps[l.PlaneAMapSlot] : nullptr;

    l.SpriteListsOpen = 0;
    if (e.FrameBudget < 0) {
        e.FrameBudget = static_cast<int16_t>(e.FrameBudget + ticks);
        e.FrameReference = platform::now_ms();
        return 0;
    }
    if (state::setting(state::Remix) == 1) {
        // Slot 3, not 2 or any other, keeps the overlay out: a rule of the later edition's compose
        // order as its programs expect it, not a slip.
        video::compose_frame_remix(l.OverlayOn == 1 && l.PlaneAMapSlot != 3 ? s.frameMaps[1] : nullptr);
    } else {
        video::compose_frame();
    }
    const int16_t elapsed = static_cast<int16_t>(ticks_since(e.FrameReference));
    const int16_t rest = static_cast<int16_t>(e.FrameBudget - elapsed);
    int16_t wait = 1;
    if (rest > 0) {
        e.FrameBudget = ticks;
        wait = rest;
    } else {
        e.FrameBudget = static_cast<int16_t>(ticks + rest - 1);
        if (e.FrameBudget < 0 && state::setting(state::FrameSkip) == 0) e.FrameBudget = 0;
    }
    e.FrameReference = platform::now_ms() + static_cast<uint32_t>(wait) * video::TickMs;
    const int r = video::wait_and_present(wait);
    return r < 0 ? r : 0;
}

int32_t run_directive(uint8_t opcode, int32_t q0) {
    const OpcodeRow& row = opcode_row(opcode);
    // The extent is worked out before the handler runs, in the edition the handler sees.
    const int32_t behind = row.length >= 0 ? q0 + row.length
                                           : directive_extent(Engine.program, Engine.programLimit, q0, opcode,
                                                              state::setting(state::Remix)).resume;
    const int32_t jump = row.handler(q0);
    return jump == Behind ? behind : jump;
}

int run_program_bytes(const uint8_t* program, int32_t length) {
    EngineState& e = Engine;
    e.program = program;
    e.programLimit = program == nullptr || length < 0 ? 0 : length;
    e.trajectoryCount = 0;
    e.loopCount = 0;
    // A request made while the program was being set up is answered before its first directive.
    if (enter_play_state(Running) != Running) return play_state() + 1;
    sound::VoiceKind.store(sound::NoVoice, std::memory_order_relaxed);
    video::Layers.SpriteListsOpen = 0;
    video::Layers.RearCount = 0;
    video::Layers.FrontCount = 0;
    e.IdleCount = 0;
    int32_t position = 0;
    int64_t directives = 0;
    for (;;) {
        if (DirectiveLimit > 0 && ++directives > DirectiveLimit) state::request_end(state::EndStop);
        // The end of the readable bytes reads as End: scanning never leaves the buffer.
        while (position < e.programLimit && e.program[position] != Prefix) ++position;
        if (position + 1 >= e.programLimit) return enter_play_state(Finished) + 1;
        const uint8_t opcode = e.program[position + 1];
        position += 2;
        if (e.IdleCount > 0) --e.IdleCount;
        position = run_directive(opcode, position);
        if (position < 0) position = 0;
        const int16_t state = play_state();
        if (state != Running) return state + 1;
    }
}

int run_program(const uint8_t* program) {
    const uint8_t* buffer = scene::stores.DirectiveBuffer;
    if (buffer == nullptr || program < buffer || program >= buffer + scene::DirectiveBufferSize) {
        return run_program_bytes(program, 0);
    }
    return run_program_bytes(program, static_cast<int32_t>(buffer + scene::DirectiveBufferSize - program));
}

}  // namespace engine
