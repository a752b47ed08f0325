#pragma once

#include <string>

#include "focused_app.h"

// The GAMESCOPE_FOCUSED_APP property (CARDINAL) of the X display's root window, which gamescope
// sets to the app id of the app in front. Nothing outside gamescope, or without a display.
class GamescopeFocusedApp : public FocusedAppReader {
public:
    // The display named by DISPLAY; `display`, when not empty, instead. Opened at the first read.
    explicit GamescopeFocusedApp(std::string display = {});
    ~GamescopeFocusedApp() override;
    GamescopeFocusedApp(const GamescopeFocusedApp&) = delete;
    GamescopeFocusedApp& operator=(const GamescopeFocusedApp&) = delete;

    std::optional<uint32_t> focusedApp() override;

private:
    std::string displayName_;
    bool opened_ = false;
    // Xlib's Display, kept out of the header: its macros would rename Qt's identifiers.
    struct _XDisplay* display_ = nullptr;
};
