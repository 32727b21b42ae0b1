// The shared buffers: their order and sizes, and the failure of any one allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/buffers.h"
#include "platform/headless/headless.h"
#include "scenario/scenario.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "video/video.h"

namespace {

// recording_allocator is a plain function and carries no state of its own, so the tests reset this
// record and failAt before they use it.
std::vector<size_t> requested;
int failAt = -1;

void* recording_allocator(size_t size) {
    requested.push_back(size);
    // The request is recorded before this check, so failAt is an index from zero and the failing
    // request is counted too; -1 matches no request.
    if (static_cast<int>(requested.size()) - 1 == failAt) return nullptr;
    return std::calloc(1, size);
}

bool any_buffer() {
    return scene::stores.ReadBuffer || scene::stores.PatternBuffer || scene::stores.MapBuffer ||
           scene::stores.SpriteBuffer || scene::stores.DirectiveBuffer || scenario::ScriptBuffer || video::FrameBuffer ||
           video::PaletteWorkingCopy || scene::stores.PcmBank || sound::WaveImage;
}

TEST(SharedBuffers, AllocatedInOrderAndZeroFilled) {
    headless::set_quiet(true);
    // Buffers left by an earlier test would be kept by the call below, and nothing would be
    // recorded.
    app::release_shared_buffers();
    requested.clear();
    failAt = -1;
    ASSERT_EQ(app::allocate_shared_buffers(recording_allocator), 0);
    // A new shared buffer must be added here, in any_buffer and to the bound of 10 in the failure
    // test. The last size is sound::WaveImageSize.
    const std::vector<size_t> order = {230000, 1200000, 1000000, 18000, 21000, 8000, 81718, 260, 2600000, 500000};
    EXPECT_EQ(requested, order);
    for (size_t i = 0; i < video::FrameBufferSize; ++i) ASSERT_EQ(video::FrameBuffer[i], 0) << i;
    EXPECT_EQ(app::allocate_shared_buffers(recording_allocator), 0) << "a second call keeps the buffers";
    EXPECT_EQ(requested.size(), order.size());
    app::release_shared_buffers();
    EXPECT_FALSE(any_buffer());
}

TEST(SharedBuffers, AnyFailureShowsTheTextAndReleasesEverything) {
    headless::set_quiet(true);
    app::release_shared_buffers();
    for (failAt = 0; failAt < 10; ++failAt) {
        headless::clear_records();
        requested.clear();
        EXPECT_EQ(app::allocate_shared_buffers(recording_allocator), -1) << failAt;
        EXPECT_EQ(headless::info_count(), 1);
        EXPECT_STREQ(headless::last_info(), "mallocエラー");
        EXPECT_EQ(requested.size(), static_cast<size_t>(failAt + 1)) << "nothing is asked for after the failure";
        EXPECT_FALSE(any_buffer());
    }
    failAt = -1;
    // Allocates again without the recording allocator, so that later tests in this process find
    // the buffers in place.
    EXPECT_EQ(app::allocate_shared_buffers(), 0);
}

}  // namespace
