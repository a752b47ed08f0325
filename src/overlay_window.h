#pragma once

#include <QLabel>
#include <QScrollBar>
#include <QWidget>
#include <functional>

#include "adjustable_parameters.h"
#include "picture_box.h"
#include "preferences.h"

class CompositorWatch;

// "Quorvane Overlay": an always-on-top window showing the values of the parameters whose overlay
// flag is set, at the stored scale. While it is the active window it looks like a dialog, with a
// border and the scale bar; while another window (the game) is active it has neither, and its
// plain background is see-through, so only the picture floats above the game. The picture keeps
// its place on the screen in both looks.
class OverlayWindow : public QWidget {
    Q_OBJECT

public:
    // A parameter's current value on the current unit, NaN when there is none.
    using ValueSource = std::function<float(KeyEventType)>;

    OverlayWindow(const AdjustableParameters& parameters, Preferences& preferences, ValueSource valueOf,
                  QWidget* parent = nullptr);

    // Paints the picture again at once, without taking the focus from the active window.
    void refresh();

    bool hasActiveLook() const { return activeLook_; }
    // See-through pixels through a compositor (else through a window mask shaped to the picture);
    // follows a compositor that starts or stops while the overlay is open.
    bool isTranslucent() const { return translucent_; }

    PictureBox* picture() const { return picture_; }
    QWidget* scalePanel() const { return scalePanel_; }
    QScrollBar* scaleBar() const { return scaleBar_; }
    QLabel* scaleLabel() const { return scaleLabel_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildScalePanel();
    void showScale(int percent);
    void paintPicture(QPainter& painter);
    void switchLook(bool active);
    // See-through with a compositor, cut to the picture without one, plain while active.
    void showBackground();
    void shapeToPicture();

    const AdjustableParameters& parameters_;
    Preferences& preferences_;
    ValueSource valueOf_;
    PictureBox* picture_;
    QWidget* scalePanel_;
    QScrollBar* scaleBar_ = nullptr;
    QLabel* scaleLabel_ = nullptr;
    CompositorWatch* compositor_;
    bool translucent_;
    bool activeLook_ = true;
};
