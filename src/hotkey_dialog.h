#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <optional>

#include "adjustable_parameters.h"
#include "message_sink.h"
#include "preferences.h"

// "Controls and Overlay configuration": the bindings, steps and overlay and sound flags of the
// seven adjustable parameters. A binding is captured by focusing its box and pressing a key
// combination or a controller button. Every change goes into the table at once; bindings are off
// while the dialog is open, and closing it turns them on again and saves the preferences.
class HotkeyDialog : public QDialog {
    Q_OBJECT

public:
    // `keyboardProblem` says why no key is observed on this desktop and what to do about it;
    // empty when keys are seen.
    HotkeyDialog(AdjustableParameters& parameters, Preferences& preferences, MessageSink& messages,
                 const QString& keyboardProblem = {}, QWidget* parent = nullptr);
    ~HotkeyDialog() override;

    // One row's controls; object names are the row's base name between the prefix and suffix.
    struct Row {
        QLabel* caption;
        QLineEdit* decrease;  // tb_…_DEC
        QLineEdit* increase;  // tb_…_INC
        QLineEdit* step;      // tb_…_VAL
        QCheckBox* show;      // cb_…_ISD, "Show on Overlay"
        QCheckBox* sound;     // cb_…_SN, "Sound Notify"
    };
    const Row& row(KeyEventType type) const { return rows_.at(type); }
    QPushButton* saveButton() const { return saveButton_; }
    // Offered on GNOME under Wayland, which has no shortcut portal before GNOME 48: registers the
    // keyboard bindings as GNOME's own shortcuts running `tunewell step`. Null elsewhere.
    QPushButton* desktopShortcutsButton() const { return desktopShortcutsButton_; }

    void done(int result) override;

public slots:
    // A newly pressed controller button becomes the pending binding of the focused key box.
    void controllerButtonPressed(uint32_t devPvid, uint32_t button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildRows();
    void setTabOrder();
    void fillRows();
    bool keyBoxEvent(QLineEdit* box, QEvent* event);
    bool stepBoxEvent(QLineEdit* box, QEvent* event);
    bool takeKeyPress(QLineEdit* box, const QKeyEvent* key);
    void leaveKeyBox(QLineEdit* box);
    void leaveStepBox(QLineEdit* box);
    std::optional<std::pair<KeyEventType, bool>> keyBoxBinding(const QLineEdit* box) const;
    std::optional<KeyEventType> stepBoxType(const QLineEdit* box) const;
    void finishEdit();
    void registerDesktopShortcuts();

    AdjustableParameters& parameters_;
    Preferences& preferences_;
    MessageSink& messages_;
    std::array<Row, kKeyEventTypeCount> rows_{};
    QPushButton* saveButton_;
    QPushButton* desktopShortcutsButton_ = nullptr;
    QLineEdit* currentBox_ = nullptr;    // the key or step box being edited
    std::optional<KeyType> pendingKey_;  // captured in the focused key box, not yet stored
    bool closed_ = false;
};
