// Loading a scene file allocates nothing on the heap once the shared buffers exist.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "state/play_state.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "state/setting_words.h"
#include "authoring/voice_writer.h"
#include "video/video.h"
#include "platform/disc_source.h"
#include "platform/drive_map.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/disc_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Control for the tests below. A scope that counted nothing would also give them the zeros they
// expect, so the counter is first shown two known requests, one through operator new and one
// through malloc.
TEST(Allocations, CounterSeesAllocations) {
    alloc_counter::Scope scope;
    auto block = std::make_unique<int[]>(100);
    void* volatile raw = std::malloc(10);  // volatile: the pair must not be optimised away
    std::free(raw);
    // At least two rather than exactly two, since an operator new that is itself built on malloc
    // may be counted in both places.
    EXPECT_GE(scope.count(), 2u) << "the counter must see both operator new and malloc";
    EXPECT_NE(block.get(), nullptr);
}

TEST(Allocations, LoadfileAllocatesNothing) {
    test_support::fresh_platform();
    test_support::TempDir dir;
    authoring::SceneSource withSprites = test_support::small_scene();
    withSprites.sprites = {{10, 20, 16, 16, {1, 0, 1, 0}}};
    withSprites.patternCode = authoring::PatternCode::NibbleRuns;
    // Two scenes with a voice entry between them, the second with a sprite and nibble-run
    // patterns, so that one load takes the loader through several kinds of content.
    const std::string good = test_support::write_scene_file(
        dir, "good.dat",
        {{0x0, authoring::write_scene_block(test_support::small_scene()), {}},
         {0x8, std::vector<uint8_t>(5000, 0x81), {}},
         {0x0, authoring::write_scene_block(withSprites), {}}});
    const std::string refused = dir.write("refused.dat", {'A', 'B'});
    const std::string missing = (dir.path() / "missing.dat").string();

    for (const std::string& path : {good, refused, missing}) {
        // A new scope for each path, so that a count belongs to one load alone; the refusals are
        // measured just like the successful load.
        alloc_counter::Scope scope;
        const int32_t result = scene::loadfile(path.c_str());
        EXPECT_EQ(scope.count(), 0u) << path << " (result " << result << ")";
    }
    // The loop checks only the counts, and a good file refused early could allocate nothing too.
    // This load shows that the zero belongs to a complete one.
    EXPECT_EQ(scene::loadfile(good.c_str()), 0);
}

// Through the drive letters: a scene file of a disc image and of a disc folder, found in any letter case.
TEST(Allocations, LoadingFromADiscAllocatesNothing) {
    test_support::fresh_platform();
    test_support::TempDir dir;
    const disc_fixture::DiscFolder folder = disc_fixture::make_folder(
        dir.path(), authoring::write_scene_file({{0x0, authoring::write_scene_block(test_support::small_scene()), {}}}));
    const auto image = disc_fixture::make_image(folder, disc_fixture::Image::SingleBin, dir.path() / "image");
    const formats::Result<> mapped = platform::map_drive_disc('Q', image.c_str());
    ASSERT_TRUE(mapped) << mapped.reason();
    platform::map_drive('r', folder.folder.c_str());
    for (const char* path : {"Q:\\c100.cut", "R:\\C100.CUT", "Q:\\MENU\\NOPE.CUT", "R:\\nope.cut"}) {
        alloc_counter::Scope scope;
        const int32_t result = scene::loadfile(path);
        EXPECT_EQ(scope.count(), 0u) << path << " (result " << result << ")";
        EXPECT_EQ(result == 0, std::strstr(path, "NOPE") == nullptr && std::strstr(path, "nope") == nullptr) << path;
    }
    (void)platform::map_drive_disc('Q', nullptr);
    platform::map_drive('R', nullptr);
    EXPECT_NE(scene::loadfile("Q:\\C100.CUT"), 0) << "an unmapped letter has no files";
}

TEST(Allocations, ComposingAndPresentingAllocateNothing) {
    test_support::fresh_platform();
    test_support::TempDir dir;
    authoring::SceneSource source = test_support::small_scene();
    source.frameMaps.push_back(source.frameMaps[0]);
    source.sprites = {{10, 20, 16, 16, {1, 0, 1, 0}}};
    const std::string file = test_support::write_scene_file(dir, "frame.dat", {{0x0, authoring::write_scene_block(source), {}}});
    ASSERT_EQ(scene::loadfile(file.c_str()), 0);
    const scene::Scene& s = scene::Load.scenes[0];
    video::init_frame_header();
    video::create_display_palette();
    video::reset_draw_origin();
    video::Layers = {};
    video::set_pattern_base(s.patternStart);
    video::Layers.PlaneBMap = s.frameMaps[0];
    video::Layers.PlaneAMap = s.frameMaps[1];
    // The same sprite goes into both lists, so that neither is empty when the frames are composed.
    video::Layers.RearSprites[0] = video::Layers.FrontSprites[0] = s.sprites[0];
    video::Layers.RearCount = video::Layers.FrontCount = 1;
    state::set_play_state(state::Running);

    // Opened only after the setup, because the vectors and strings of the fixture allocate.
    alloc_counter::Scope scope;
    video::load_palette(s.colours);
    video::compose_frame();
    video::compose_frame_remix(s.frameMaps[1]);
    video::wait_and_present(2);
    EXPECT_EQ(scope.count(), 0u);
    state::set_play_state(state::Idle);
}

TEST(Allocations, VoicesAndTracksAllocateNothing) {
    test_support::fresh_platform();
    test_support::TempDir dir;
    const sound::VoiceKey key{0x1234, 0x0101};
    sound::set_voice_key(key);
    const std::string file = test_support::write_scene_file(
        dir, "voices.dat",
        {{0x8, authoring::earlier_voice_block(std::vector<uint8_t>(4000, 0x90), {10, 1, {}}), {}},
         {0x8, authoring::later_voice_block(std::vector<int16_t>(4000, -5), key, {10, 40000, {}}), {}}});
    ASSERT_EQ(scene::loadfile(file.c_str()), 0);
    // The edition's value doubles as the voice's position: entry 0 holds the earlier layout and
    // entry 1 the later one, so each pass reads the block that fits the Remix setting.
    for (const int16_t remix : {int16_t{0}, int16_t{1}}) {
        state::set_setting(state::Remix, remix);
        alloc_counter::Scope scope;
        EXPECT_EQ(sound::play_voice(remix, 1), 0);
        // True only while the estimated end lies ahead of the clock: a block whose length and
        // allowance words were both zero would already count as ended here.
        EXPECT_EQ(sound::voice_playing(), 1);
        sound::stop_voice();
        sound::play_track(2);
        sound::stop_cd();
        EXPECT_EQ(scope.count(), 0u) << "edition " << remix;
    }
    // The setting and the key are shared by the whole process, so both go back to their defaults
    // for the tests that follow.
    state::set_setting(state::Remix, 0);
    sound::set_voice_key({sound::DefaultVoiceKeyStart, sound::DefaultVoiceKeyStep});
}

}  // namespace
