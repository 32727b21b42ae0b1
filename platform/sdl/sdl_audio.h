// The audio half of the SDL platform: voices (in-memory WAVE images) on one SDL_mixer channel, and CD
// tracks played once from track files of the disc folder as SDL_mixer music. It implements the voice and
// CD functions of platform/platform.h; the window program opens it at start and feeds it its events.
#pragma once

#include <SDL.h>

namespace sdl_audio {

// Opens the audio output (44.1 kHz, 16-bit stereo, converted by SDL to whatever the device takes) and
// allocates the voice's conversion buffer, once. False when no output can be opened: voices then stay
// silent and the CD device does not open, as on a machine without sound.
bool open();
// Stops everything, releases the buffer and closes the output.
void close();

// The folder whose track files (or those of its audio/ or tracks/ subfolder) stand in for the disc's
// audio tracks; "" or nullptr: none, so every track is missing.
void set_track_folder(const char* folder);
// When on, a missing track names every path that was tried, on stderr.
void set_verbose(bool on);

// Interface thread: passes an end notice that the audio thread posted to the CD notice handler. True when
// the event was such a notice.
bool handle_event(const SDL_Event& event);

}  // namespace sdl_audio
