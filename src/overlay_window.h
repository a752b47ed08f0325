#pragma once

#include <QLabel>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>

#include "adjustable_parameters.h"
#include "floating_picture.h"
#include "picture_box.h"
#include "preferences.h"

class ActiveWindowWatch;

// "Quorvane Overlay": an always-on-top window showing the values of the parameters whose overlay
// flag is set, at the stored scale. While it is the active window it looks like a dialog, with a
// border and the scale bar; while another window (the game) is active only the picture is left,
// see-through around it, floating above the game in a window of its own that no window manager
// stacks below a fullscreen game. A click on the picture brings the dialog back, active. The
// picture keeps its place on the screen in both looks.
class OverlayWindow : public QWidget {
    Q_OBJECT

public:
    // A parameter's current value on the current unit, NaN when there is none.
    using ValueSource = std::function<float(KeyEventType)>;

    OverlayWindow(const AdjustableParameters& parameters, Preferences& preferences, ValueSource valueOf,
                  QWidget* parent = nullptr);

    // Paints the picture again at once, without taking the focus from the active window.
    void refresh();

    // The dialog's look unless its picture floats alone.
    bool hasActiveLook() const { return !floating_->isVisible(); }
    // See-through pixels through a compositor (else through a window mask shaped to the picture);
    // follows a compositor that starts or stops while the overlay is open.
    bool isTranslucent() const { return floating_->isTranslucent(); }

    PictureBox* picture() const { return picture_; }
    // The picture alone, shown while another window is active.
    FloatingPicture* floatingPicture() const { return floating_.get(); }
    QWidget* scalePanel() const { return scalePanel_; }
    QScrollBar* scaleBar() const { return scaleBar_; }
    QLabel* scaleLabel() const { return scaleLabel_; }

protected:
    bool event(QEvent* event) override;

private:
    void buildScalePanel();
    void showScale(int percent);
    void paintPicture(QPainter& painter);
    void followActivation();
    void floatPicture();
    void showDialog();

    const AdjustableParameters& parameters_;
    Preferences& preferences_;
    ValueSource valueOf_;
    PictureBox* picture_;
    QWidget* scalePanel_;
    QScrollBar* scaleBar_ = nullptr;
    QLabel* scaleLabel_ = nullptr;
    std::unique_ptr<FloatingPicture> floating_;
    ActiveWindowWatch* desktop_;
    // Has been the active window since it was last shown: only then does another window's
    // activation take it away. A window just mapped is not active yet either.
    bool activated_ = false;
};
