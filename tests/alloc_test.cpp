// Loading a scene file allocates nothing on the heap once the shared buffers exist.
#include <gtest/gtest.h>

#include <memory>

#include "scene/scene.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_support.h"

namespace {

TEST(Allocations, CounterSeesAllocations) {
    alloc_counter::Scope scope;
    auto block = std::make_unique<int[]>(100);
    void* volatile raw = std::malloc(10);  // volatile: the pair must not be optimised away
    std::free(raw);
    EXPECT_GE(scope.count(), 2u) << "the counter must see both operator new and malloc";
    EXPECT_NE(block.get(), nullptr);
}

TEST(Allocations, LoadfileAllocatesNothing) {
    test_support::fresh_platform();
    test_support::TempDir dir;
    authoring::SceneSource withSprites = test_support::small_scene();
    withSprites.sprites = {{10, 20, 16, 16, {1, 0, 1, 0}}};
    withSprites.patternCode = authoring::PatternCode::NibbleRuns;
    const std::string good = test_support::write_scene_file(
        dir, "good.dat",
        {{0x0, authoring::write_scene_block(test_support::small_scene()), {}},
         {0x8, std::vector<uint8_t>(5000, 0x81), {}},
         {0x0, authoring::write_scene_block(withSprites), {}}});
    const std::string refused = dir.write("refused.dat", {'A', 'B'});
    const std::string missing = (dir.path() / "missing.dat").string();

    for (const std::string& path : {good, refused, missing}) {
        alloc_counter::Scope scope;
        const int32_t result = scene::loadfile(path.c_str());
        EXPECT_EQ(scope.count(), 0u) << path << " (result " << result << ")";
    }
    EXPECT_EQ(scene::loadfile(good.c_str()), 0);
}

}  // namespace
