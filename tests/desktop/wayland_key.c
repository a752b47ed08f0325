// Types a key combination into KWin as a keyboard would, through its fake-input protocol:
// `wayland_key 29 42 65` holds Ctrl and Shift, presses and releases F7 (Linux key codes), then
// lets the modifiers go. KWin must allow it (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fakeInput;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    }
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s KEYCODE...\n", argv[0]);
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wayland_key: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        fprintf(stderr, "wayland_key: the compositor offers no fake input (version 4)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "tunewell tests", "types hotkeys");
    for (int i = 1; i < argc; ++i) {
        org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)atoi(argv[i]),
                                             WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_roundtrip(display);
    }
    for (int i = argc - 1; i >= 1; --i) {
        org_kde_kwin_fake_input_keyboard_key(fakeInput, (uint32_t)atoi(argv[i]),
                                             WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_roundtrip(display);
    }
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
