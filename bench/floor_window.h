#pragma once

#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

// The least the main window must do while units stream, and nothing else: one page of three
// pedals, each with a dead-zone strip and its numbers, an input bar, a curve box with its two live
// lines and an output bar, at the window's sizes and places. New readings come on a 25 ms beat
// from the same waves the simulated units send; only the changed pixels are repainted, every box
// painting each of its pixels itself, all in one paint with one painter, the numbers from
// QStaticText. No I/O, no decoding, no widget per box: what the program spends beyond this is
// what its own work and its widgets cost.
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
    ~FloorWindow() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class BoxPainter;
    // One pedal's readings as fractions of full travel.
    struct Readings {
        double raw = 0;
        double output = 0;
    };

    void beat();

    std::vector<std::unique_ptr<BoxPainter>> boxes_;
    QRegion boxArea_;
    QTimer beat_;
    QElapsedTimer clock_;
};
