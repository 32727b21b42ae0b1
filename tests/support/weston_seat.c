/* A weston module that gives the compositor one seat with a pointer and a keyboard: the headless back
 * end has none, and SDL's Wayland driver needs a seat to start. Loaded with weston --modules=PATH. */
#include <stdlib.h>

#include <libweston/libweston.h>

/* libweston's own, exported but not in its public headers. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *compositor, const char *name);
int weston_seat_init_pointer(struct weston_seat *seat);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	(void)argc;
	(void)argv;
	struct weston_seat *seat = calloc(1, sizeof *seat);
	if (seat == NULL)
		return -1;
	weston_seat_init(seat, compositor, "seat0");
	if (weston_seat_init_pointer(seat) < 0 || weston_seat_init_keyboard(seat, NULL) < 0)
		return -1;
	return 0;
}
