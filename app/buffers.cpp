// allocate_shared_buffers and release_shared_buffers over the buffer pointers each subsystem declares.
#include "app/buffers.h"

#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "scenario/scenario.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "video/video.h"

namespace app {

namespace {

// Keeps one set of blocks for all subsystems: allocate_shared_buffers() fills blocks in the order
// of Sizes, and publish() hands each one to the pointer its owner declares. An index means the
// same buffer in Sizes, blocks and publish(), so a change to one needs the others. After either
// public function the subsystems hold a full set or only null pointers.
void* zeroed(size_t size) { return std::calloc(1, size); }

// The order of allocation.
constexpr size_t Sizes[] = {
    scene::ReadBufferSize,       scene::PatternBufferSize,     scene::MapBufferSize,
    scene::SpriteBufferSize,     scene::DirectiveBufferSize,   scenario::ScriptBufferSize,
    video::FrameBufferSize,      video::PaletteWorkingCopySize, scene::PcmBankSize,
    sound::WaveImageSize,
};
constexpr int BufferCount = sizeof Sizes / sizeof Sizes[0];
void* blocks[BufferCount];

void publish() {
    scene::stores.ReadBuffer = static_cast<uint8_t*>(blocks[0]);
    scene::stores.PatternBuffer = static_cast<uint8_t*>(blocks[1]);
    scene::stores.MapBuffer = static_cast<uint16_t*>(blocks[2]);
    scene::stores.SpriteBuffer = static_cast<uint8_t*>(blocks[3]);
    scene::stores.DirectiveBuffer = static_cast<uint8_t*>(blocks[4]);
    scenario::ScriptBuffer = static_cast<uint8_t*>(blocks[5]);
    video::FrameBuffer = static_cast<uint8_t*>(blocks[6]);
    video::PaletteWorkingCopy = static_cast<uint8_t*>(blocks[7]);
    scene::stores.PcmBank = static_cast<uint8_t*>(blocks[8]);
    sound::WaveImage = static_cast<uint8_t*>(blocks[9]);
}

}  // namespace

int allocate_shared_buffers(BufferAllocator allocate) {
    if (blocks[0] != nullptr) return 0;
    if (allocate == nullptr) allocate = zeroed;
    for (int i = 0; i < BufferCount; ++i) {
        blocks[i] = allocate(Sizes[i]);
        if (blocks[i] == nullptr) {
            platform::show_info(platform::ui_text("mallocエラー"));
            release_shared_buffers();
            return -1;
        }
    }
    publish();
    return 0;
}

void release_shared_buffers() {
    for (void*& block : blocks) {
        std::free(block);
        block = nullptr;
    }
    // Nulls the subsystems' pointers too, so none keeps a freed address.
    publish();
}

}  // namespace app
