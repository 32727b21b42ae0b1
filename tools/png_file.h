// The tools' names for the indexed PNG files of platform/png_file.h.
#pragma once

#include "platform/png_file.h"

namespace tools {

using platform::IndexedImage;
using platform::read_png;
using platform::write_png;

}  // namespace tools
