// The walk over the loaded file's positions that the commands share: 0 to the file's last position, never
// past the position table, so no command reads an entry the load did not fill.
#pragma once

#include "scene/scene.h"

namespace tools {

// The last position a walk visits: the loaded file's LastPosition, never past the position table.
inline int last_position() {
    return scene::Load.LastPosition < scene::MaxPositions ? scene::Load.LastPosition : scene::MaxPositions - 1;
}

// Whether position P of the loaded file holds a scene block (false outside 0 to last_position()).
inline bool holds_scene(int p) { return p >= 0 && p <= last_position() && scene::Load.EntryKind[p] == scene::SceneEntry; }

// Calls visit(p, scene) for each position of the loaded file that holds a scene block, in order.
template <typename Visit>
void for_each_scene(Visit visit) {
    for (int p = 0; p <= last_position(); ++p) {
        if (scene::Load.EntryKind[p] == scene::SceneEntry) visit(p, scene::Load.scenes[p]);
    }
}

}  // namespace tools
