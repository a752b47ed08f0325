/*
 * A modal tool window that shows update progress with a bar, a byte count and a Cancel button. The
 * user cannot close it, neither with Escape through reject nor through a close event, until
 * closeByProgram sets closeAllowed. Cancel emits cancelRequested before closing.
 */
#include "update_progress_form.h"

#include <QCloseEvent>
#include <QScreen>

UpdateProgressForm::UpdateProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      progressBar(new QProgressBar(this)),
      byteLabel(new QLabel(QStringLiteral("0/0"), this)),
      cancelButton(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Device update..."));
    // The fixed size matches the absolute geometry given to the children below.
    setFixedSize(450, 75);
    setModal(true);

    progressBar->setObjectName(QStringLiteral("pb_update"));
    byteLabel->setObjectName(QStringLiteral("lb_byte"));
    cancelButton->setObjectName(QStringLiteral("bt_updisable"));
    progressBar->setGeometry(12, 12, 426, 23);
    progressBar->setRange(0, kProgressBarMaximum);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    cancelButton->setGeometry(191, 46, 75, 23);
    byteLabel->move(12, 51);
    byteLabel->adjustSize();

    connect(cancelButton, &QPushButton::clicked, this, &UpdateProgressForm::onCancelClicked);
}

void UpdateProgressForm::showProgress(const std::string& byteText, int barValue) {
    byteLabel->setText(QString::fromStdString(byteText));
    // The label is resized to the new text, which grows as the counts grow.
    byteLabel->adjustSize();
    // A value outside the bar's range is ignored and the bar keeps its last value.
    if (barValue >= progressBar->minimum() && barValue <= progressBar->maximum()) {
        progressBar->setValue(barValue);
    }
}

void UpdateProgressForm::closeByProgram() {
    closeAllowed = true;
    close();
}

void UpdateProgressForm::onCancelClicked() {
    // Receivers run while the form is still open, before it closes.
    emit cancelRequested();
    closeByProgram();
}

void UpdateProgressForm::reject() {
    // Escape ends up here; it does nothing until closing is allowed.
    if (closeAllowed) {
        QDialog::reject();
    }
}

void UpdateProgressForm::closeEvent(QCloseEvent* event) {
    if (!closeAllowed) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdateProgressForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QRect frame = frameGeometry();
    // Done after showing, when the frame geometry includes the window frame, so the whole window
    // is centred on the available area of its screen.
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}
