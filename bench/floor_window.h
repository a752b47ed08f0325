#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

// The least the main window must do while units stream, and nothing else: one page of three
// pedals, each with a dead-zone strip and its numbers, an input bar, a curve box with its two live
// lines and an output bar, at the window's sizes and places. New readings come on a 25 ms beat
// from the same waves the simulated units send; only the changed pixels are repainted, in opaque
// boxes, the numbers from QStaticText. No I/O, no decoding: what the program spends beyond this
// is what its own work costs.
class FloorWindow : public QWidget {
public:
    enum class Kind { DeadZone, Input, Output, Curve };
    struct Box {
        Kind kind;
        int pedal;
        QRect place;  // in the window, frame included
    };
    struct Layout {
        QSize window;
        std::vector<Box> boxes;
    };

    explicit FloorWindow(const Layout& layout);

private:
    class BoxWidget;
    // One pedal's readings as fractions of full travel.
    struct Readings {
        double raw = 0;
        double output = 0;
    };

    void beat();

    std::vector<BoxWidget*> boxes_;
    QTimer beat_;
    QElapsedTimer clock_;
};
