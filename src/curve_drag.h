#pragma once

#include <QObject>
#include <optional>

#include "curve_editors.h"

class PictureBox;

// Lets the player drag the one-point bend or a multi-point dot of a curve box with the mouse.
// The dragged point's editors follow the pointer; a multi-point drag first selects the point in
// the index box.
class CurveDrag : public QObject {
    Q_OBJECT

public:
    CurveDrag(PictureBox* box, CurveEditors editors);

signals:
    // A whole drag is one change of the settings: what it moves lies between these two.
    void dragStarted();
    void dragEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QPoint position);
    void release();
    void moveTo(QPoint position);
    void showGrip(QPoint position);
    GuiSize boxSize() const;

    PictureBox* box_;
    CurveEditors editors_;
    std::optional<int> dragged_;
};
