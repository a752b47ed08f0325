#include "editor_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

EditorSpinBox::EditorSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setKeyboardTracking(false);
    setDecimals(0);
    // The line edit's own modified mark is cleared by Enter before the text is read, so the box
    // keeps its own: set by the user's typing, cleared once the text stands for a new value.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { userEdited_ = true; });
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] { userEdited_ = false; });
}

void EditorSpinBox::setFormat(const EditorFormat& format) {
    displayDecimals_ = std::max(format.displayDecimals, 0);
    typedDecimals_ = std::max(format.typedDecimals, displayDecimals_);
    // Qt's decimals are what the box holds; what it shows and takes from the keyboard is ours.
    setDecimals(std::max(heldDecimals(format), typedDecimals_));
    setRange(format.minimum, format.maximum);
    setSingleStep(format.singleStep);
    setValue(format.startValue);
}

QString EditorSpinBox::textFromValue(double value) const {
    // A value that shows as zero is written without a sign, as "0.0" rather than "-0.0".
    if (std::abs(value) < 0.5 / std::pow(10.0, displayDecimals_)) {
        value = 0.0;
    }
    QLocale numbers = locale();
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
    return numbers.toString(value, 'f', displayDecimals_);
}

double EditorSpinBox::valueFromText(const QString& text) const {
    // The text the box wrote itself stands for the value it holds, not for its rounded reading:
    // confirming an untouched box with Enter must not cut the value down to the shown digits.
    if (!userEdited_ && text == lineEdit()->displayText()) {
        return value();
    }
    return QDoubleSpinBox::valueFromText(text);
}

QValidator::State EditorSpinBox::validate(QString& text, int& pos) const {
    if (hasMoreDecimalsThanTyped(text)) {
        return QValidator::Invalid;
    }
    const QValidator::State state = QDoubleSpinBox::validate(text, pos);
    // Qt refuses the key that leaves the range, so "150" in a box up to 100 would end as 15 and
    // be sent as such; the number is let through and clamped when the edit is taken.
    if (state == QValidator::Invalid && numberBeyondRange(text)) {
        return QValidator::Intermediate;
    }
    return state;
}

void EditorSpinBox::fixup(QString& text) const {
    if (const std::optional<double> typed = numberBeyondRange(text)) {
        text = textFromValue(std::clamp(*typed, minimum(), maximum()));
        return;
    }
    QDoubleSpinBox::fixup(text);
}

std::optional<double> EditorSpinBox::numberBeyondRange(const QString& text) const {
    const QLocale numbers = locale();
    const QString sign = QStringLiteral("(?:%1|%2)?")
                             .arg(QRegularExpression::escape(numbers.negativeSign()),
                                  QRegularExpression::escape(numbers.positiveSign()));
    const QString fraction = typedDecimals_ > 0 ? QStringLiteral("(?:%1\\d{0,%2})?")
                                                      .arg(QRegularExpression::escape(numbers.decimalPoint()))
                                                      .arg(typedDecimals_)
                                                : QString();
    // Digits, at most one decimal point and no more decimals than the box keeps.
    const QRegularExpression plainNumber(QRegularExpression::anchoredPattern(sign + "\\d+" + fraction));
    const QString typed = text.trimmed();
    if (!plainNumber.match(typed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = numbers.toDouble(typed, &ok);
    if (!ok || (number >= minimum() && number <= maximum())) {
        return std::nullopt;
    }
    return number;
}

bool EditorSpinBox::hasMoreDecimalsThanTyped(const QString& text) const {
    const QString point = locale().decimalPoint();
    const qsizetype at = text.indexOf(point);
    if (at < 0) {
        return false;
    }
    int digits = 0;
    for (qsizetype i = at + point.size(); i < text.size() && text[i].isDigit(); ++i) {
        ++digits;
    }
    // A box that takes no decimals takes no decimal point either.
    return typedDecimals_ == 0 || digits > typedDecimals_;
}

bool EditorSpinBox::event(QEvent* event) {
    // Undo and redo are the window's, for the unit's settings: the field's own text undo would
    // only make one more edit.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->ignore();
            return false;
        }
    }
    return QDoubleSpinBox::event(event);
}
