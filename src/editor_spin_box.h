#pragma once

#include <QDoubleSpinBox>
#include <optional>

#include "editor_units.h"

// Numeric field of the pedal editor. It holds its value to seven significant digits but shows
// only `displayDecimals` of them and takes `typedDecimals` from the keyboard, so a pedal setting
// that lies between two shown steps (an exponent of 0.033 in a box showing 0.0) survives being
// put into the box and read back, and hotkey steps of 0.25 in a box showing tenths add up to
// -1.00 after four. An edit is taken on Enter, on leaving the box or on a step, not per
// keystroke, and neither typing nor stepping leaves the range: a number typed beyond it becomes
// the range's end when the edit is taken. `valueChanged` fires only when the value really
// changes.
class EditorSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit EditorSpinBox(QWidget* parent = nullptr);

    // Range, step, decimals and start value.
    void setFormat(const EditorFormat& format);

    int displayDecimals() const { return displayDecimals_; }
    int typedDecimals() const { return typedDecimals_; }

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

protected:
    bool event(QEvent* event) override;

private:
    // The number in `text` when the box could hold it but for its range.
    std::optional<double> numberBeyondRange(const QString& text) const;
    bool hasMoreDecimalsThanTyped(const QString& text) const;

    int displayDecimals_ = 0;
    int typedDecimals_ = 0;
    bool userEdited_ = false;  // the text is the user's, not the box's picture of its value
};
