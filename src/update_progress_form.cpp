#include "update_progress_form.h"

#include <QCloseEvent>
#include <QScreen>

UpdateProgressForm::UpdateProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      pb_update(new QProgressBar(this)),
      lb_byte(new QLabel(QStringLiteral("0/0"), this)),
      bt_updisable(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QStringLiteral("Device update..."));
    setFixedSize(450, 75);
    setModal(true);

    pb_update->setGeometry(12, 12, 426, 23);
    pb_update->setRange(0, kProgressBarMaximum);
    pb_update->setValue(0);
    pb_update->setTextVisible(false);
    bt_updisable->setGeometry(191, 46, 75, 23);
    lb_byte->move(12, 51);
    lb_byte->adjustSize();

    connect(bt_updisable, &QPushButton::clicked, this, &UpdateProgressForm::bt_updisable_Click);
}

void UpdateProgressForm::showProgress(const std::string& byteText, int barValue) {
    lb_byte->setText(QString::fromStdString(byteText));
    lb_byte->adjustSize();
    if (barValue >= pb_update->minimum() && barValue <= pb_update->maximum()) {
        pb_update->setValue(barValue);
    }
}

void UpdateProgressForm::closeByProgram() {
    FormCloseEnable = true;
    close();
}

void UpdateProgressForm::bt_updisable_Click() {
    emit cancelRequested();
    closeByProgram();
}

void UpdateProgressForm::reject() {
    if (FormCloseEnable) {
        QDialog::reject();
    }
}

void UpdateProgressForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseEnable) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdateProgressForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}
