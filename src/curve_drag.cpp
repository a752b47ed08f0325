/*
 * Turns mouse work on a curve box into edits of the curve's spin boxes. The event filter routes
 * each mouse event: a left press on a dot starts a drag and keeps the dot's index in `dragged_`,
 * each later move writes the pointer's place on the curve into the editors, and a left release
 * ends the drag. Without a drag, moves only switch the cursor.
 */
#include "curve_drag.h"

#include <QMouseEvent>

#include "curve_grip.h"
#include "picture_box.h"

CurveDrag::CurveDrag(PictureBox* box, CurveEditors editors)
    : QObject(box), box_(box), editors_(std::move(editors)) {
    box->installEventFilter(this);
    // An open hand over a dot shows what can be grabbed.
    box->setMouseTracking(true);
}

bool CurveDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A press that misses every dot returns false, so the box still handles it.
            return mouse->button() == Qt::LeftButton && press(mouse->position().toPoint());
        }
        case QEvent::MouseMove: {
            const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (dragged_) {
                moveTo(position);
                return true;
            }
            showGrip(position);
            return false;
        }
        case QEvent::MouseButtonRelease:
            if (dragged_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                release();
                showGrip(static_cast<QMouseEvent*>(event)->position().toPoint());
                return true;
            }
            return false;
        default:
            return false;
    }
}

GuiSize CurveDrag::boxSize() const {
    return {box_->width(), box_->height()};
}

void CurveDrag::showGrip(QPoint position) {
    const Channel* channel = editors_.channel();
    if (channel && curvePointAt(*channel, boxSize(), position)) {
        box_->setCursor(Qt::OpenHandCursor);
    } else {
        box_->unsetCursor();
    }
}

bool CurveDrag::press(QPoint position) {
    const Channel* channel = editors_.channel();
    if (!channel) {
        return false;
    }
    // `curvePointAt` gives the index of the dot under the pointer, or nothing; the stored index
    // both marks the drag as on and names the dot that moves.
    dragged_ = curvePointAt(*channel, boxSize(), position);
    if (!dragged_) {
        return false;
    }
    box_->setCursor(Qt::ClosedHandCursor);
    emit dragStarted();
    // Selecting the dot in the index box first makes the value box that moveTo sets edit this dot.
    if (channel->CalcType == MultiPoint) {
        editors_.multiPointIndex->setValue(boxValueFromField(EditorKind::MultiPointIndex, *dragged_));
    }
    return true;
}

void CurveDrag::release() {
    dragged_.reset();
    emit dragEnded();
}

void CurveDrag::moveTo(QPoint position) {
    const Channel* channel = editors_.channel();
    if (!channel) {
        // With no channel left the drag ends here, so dragEnded still follows dragStarted.
        release();
        return;
    }
    const CurvePlace place = curvePlaceAt(*channel, boxSize(), position);
    if (channel->CalcType == OnePoint) {
        // The boxes keep the bend off the plot's corners by their own range.
        editors_.onePointOffset->setValue(boxValueFromField(EditorKind::OnePointOffset, place.travel));
        if (place.output) {
            editors_.onePointValue->setValue(boxValueFromField(EditorKind::OnePointValue, *place.output));
        }
    } else if (channel->CalcType == MultiPoint && place.output) {
        editors_.multiPointValue->setValue(boxValueFromField(EditorKind::MultiPointValue, *place.output));
    }
}
