#pragma once

#include <QKeyEvent>
#include <cstdint>

// The Windows virtual-key code of a pressed key; 0 for a key no binding can name. On X11 the key
// is named by the first symbol of its key code, as the key observer names the releases it sees,
// so a binding captured from a key always matches that key's release.
uint32_t virtualKeyOf(const QKeyEvent* event);

// Whether a compositing manager runs on the application's X screen, so that windows can have
// see-through pixels. False off X11.
bool compositorRunning();
