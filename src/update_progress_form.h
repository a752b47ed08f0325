#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "firmware_update.h"

// "Device update...": the progress of a firmware transfer. Only the program closes it, after the
// last block or when the user presses "Cancel".
class UpdateProgressForm : public QDialog, public UpdateProgress {
    Q_OBJECT

public:
    explicit UpdateProgressForm(QWidget* parent = nullptr);

    void showProgress(const std::string& byteText, int barValue) override;
    void closeByProgram() override;

    QProgressBar* progressBar;
    QLabel* byteLabel;
    bool closeAllowed = false;

signals:
    // "Cancel" was pressed; the dialog closes itself right after.
    void cancelRequested();

public slots:
    void reject() override;  // Escape and every close not asked for by the program end up here

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onCancelClicked();

    QPushButton* cancelButton;
};
