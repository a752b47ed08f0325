#pragma once

#include <QDoubleSpinBox>
#include <optional>

// Numeric field of the pedal editor. It shows `displayDecimals` digits but keeps its value at the
// finer `valueDecimals`, so a pedal setting that lies between two shown steps (an exponent of
// 0.033 in a box showing 0.0) survives being put into the box and read back, and the user can
// still type that many digits. An edit is taken on Enter, on leaving the box or on a step, not
// per keystroke, and neither typing nor stepping leaves the range: a number typed beyond it
// becomes the range's end when the edit is taken. `valueChanged` fires only when the value really
// changes.
class EditorSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit EditorSpinBox(QWidget* parent = nullptr);

    int displayDecimals() const { return displayDecimals_; }
    // Also raises valueDecimals to at least this many.
    void setDisplayDecimals(int decimals);

    int valueDecimals() const { return QDoubleSpinBox::decimals(); }
    // Never below displayDecimals.
    void setValueDecimals(int decimals);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

private:
    // The number in `text` when the box could hold it but for its range.
    std::optional<double> numberBeyondRange(const QString& text) const;

    int displayDecimals_ = 0;
    bool userEdited_ = false;  // the text is the user's, not the box's picture of its value
};
