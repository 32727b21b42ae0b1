// The window's font file: where it is (fontconfig, after $PELORA_FONT) and whether its bytes are a font the
// renderer can take. No display is needed, so tests call these directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdl_font {

constexpr size_t MaxFontBytes = 64u << 20;

// Whether `data` is a TrueType or OpenType font (or collection) whose tables all lie inside it; otherwise
// the reason ("it is empty", "it is cut short: ...") in `why`.
bool check_font_bytes(const uint8_t* data, size_t size, char* why, size_t whySize);
// The font to use: $PELORA_FONT when set (not checked here), else IPAPGothic as fontconfig finds it, or
// another font for Japanese. False, with `path` empty, when there is none.
bool find_font(char* path, size_t size, int* faceIndex);
// The checked bytes of the font file at `path`, from malloc (the caller owns them), or nullptr with the
// reason in `why`.
unsigned char* read_font(const char* path, size_t* size, char* why, size_t whySize);

}  // namespace sdl_font
