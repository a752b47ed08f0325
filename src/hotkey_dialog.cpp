/*
 * Builds the seven-row hotkey dialog at fixed pixel positions, fills it from the shared parameter
 * table and writes each change back as soon as a control is left or toggled. The dialog filters
 * the events of its own key and step boxes. Focus-in records the box in currentBox_, and a key
 * press or controller button puts a captured binding in pendingKey_. Focus-out then stores that
 * binding through leaveKeyBox, or checks the typed step through leaveStepBox. finishEdit commits
 * whichever box is open, and done runs once, guarded by closed_, to commit it, turn notifications
 * back on and save the preferences.
 */
#include "hotkey_dialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>

#include "gnome_custom_shortcuts.h"
#include "layout_fonts.h"
#include "native_desktop.h"
#include "remote_protocol.h"
#include "step_text.h"

namespace {

// Per-row base name, which goes into the object names, and visible caption.
struct RowText {
    const char* baseName;
    const char* caption;
};

// Entry i describes the row of KeyEventType i, because buildRows and every lookup use the same
// index for the array, the rows and the enum.
constexpr std::array<RowText, kKeyEventTypeCount> kRowTexts = {{
    {"_maxbrakeforce_", "Maximum Brake force"},
    {"_brakeoutputlimit_", "Brake Output limit"},
    {"_expthrotle_", "Throttle curve Exponential"},
    {"_expbrake_", "Brake curve Exponential"},
    {"_expclutch_", "Clutch curve Exponential"},
    {"_opclutchUD_", "Clutch curve One Point Vertical"},
    {"_opclutchLR_", "Clutch curve One Point Horizontal"},
}};

// Left edges of the columns in pixels; rowY gives each row's top, so a row's controls line up with
// the headings at kHeadingY.
constexpr int kCaptionX = 36;
constexpr int kDecreaseX = 335;
constexpr int kIncreaseX = 514;
constexpr int kStepX = 676;
constexpr int kShowX = 808;
constexpr int kSoundX = 917;
constexpr int kKeyBoxWidth = 119;
constexpr int kStepBoxWidth = 93;
constexpr int kBoxHeight = 20;
constexpr int kHeadingY = 19;

// Rows start at 50 and sit 38 pixels apart: row 6 is at 50 + 228 = 278, clear of the DELETE hint
// placed at 317.
int rowY(int row) {
    return 50 + 38 * row;
}

QFont headingFont() {
    return dialogFont(11.25, true);
}

// adjustSize runs after the font is set, so the label is sized for the text in that font and not
// in the dialog's default.
QLabel* label(QWidget* parent, const QString& text, QPoint at, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->move(at);
    label->adjustSize();
    return label;
}

// Without a context menu and drag and drop, text reaches the box only through typing or setText.
QLineEdit* textBox(QWidget* parent, const QString& name, QRect geometry) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setDragEnabled(false);
    box->setAcceptDrops(false);
    return box;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text, QPoint at) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->move(at);
    box->adjustSize();
    return box;
}

// Shrinks a control's font until its text fits before the next column; fonts wider than the one
// the layout was drawn for would run "Show on Overlay" into "Sound Notify".
void fitWidth(QWidget* control, int width) {
    // Steps down a quarter point at a time: at 8.25 points, a text that needs three steps ends at
    // 7.5. Below 6 points it stops, even if the text is still too wide.
    constexpr qreal kSmallestReadable = 6;
    QFont font = control->font();
    while (control->sizeHint().width() > width && font.pointSizeF() > kSmallestReadable) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        control->setFont(font);
    }
    control->adjustSize();
}

// A modifier pressed alone never becomes a binding; takeKeyPress keeps waiting for the key it
// modifies.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
           key == Qt::Key_Meta;
}

// stepBoxEvent returns this result from its filter, so these platform editing shortcuts never
// reach a step box.
bool isClipboardShortcut(const QKeyEvent* key) {
    for (auto shortcut : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo,
                          QKeySequence::Redo, QKeySequence::SelectAll}) {
        if (key->matches(shortcut)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// With CustomizeWindowHint, only the title bar hint is kept, so the window offers no close button.
// Notifications stay off from the end of construction until done.
HotkeyDialog::HotkeyDialog(AdjustableParameters& parameters, Preferences& preferences, MessageSink& messages,
                           const QString& keyboardProblem, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      parameters_(parameters),
      preferences_(preferences),
      messages_(messages),
      saveButton_(new QPushButton(QStringLiteral("Save && Exit"), this)) {
    setWindowTitle(QStringLiteral("Controls and Overlay configuration"));
    // The size is fixed because every control is placed at absolute coordinates drawn for this
    // size.
    setFixedSize(1100, 581);
    setFont(dialogFont(8.25));
    setModal(true);

    saveButton_->setObjectName(QStringLiteral("bt_saveexit"));
    saveButton_->setFont(dialogFont(12, true));
    saveButton_->setGeometry(12, 537, 154, 32);
    // No accept button: Enter in a step box must not close the dialog.
    saveButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &QDialog::accept);

    label(this, QStringLiteral("Reduce key"), {kDecreaseX, kHeadingY}, headingFont());
    label(this, QStringLiteral("Increase key"), {kIncreaseX, kHeadingY}, headingFont());
    label(this, QStringLiteral("Adjustment step"), {kStepX, kHeadingY}, headingFont());
    label(this, QStringLiteral("Press DELETE to invalidate the key"), {kCaptionX, 317}, font());
    // The notice fills the area between the DELETE hint and the buttons at 537, inset by the
    // caption margin on both sides.
    if (!keyboardProblem.isEmpty()) {
        auto* notice = new QLabel(keyboardProblem, this);
        notice->setObjectName(QStringLiteral("keyboardNotice"));
        notice->setWordWrap(true);
        notice->setGeometry(kCaptionX, 345, width() - 2 * kCaptionX, 185);
        notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // The button exists only in a Wayland session where GNOME's custom shortcuts can be changed.
    // Elsewhere desktopShortcutsButton_ stays null.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && GnomeCustomShortcuts::available()) {
        desktopShortcutsButton_ = new QPushButton(QStringLiteral("Add the keys to GNOME's shortcuts"), this);
        desktopShortcutsButton_->setObjectName(QStringLiteral("desktopShortcutsButton"));
        desktopShortcutsButton_->setGeometry(180, 537, 300, 32);
        desktopShortcutsButton_->setAutoDefault(false);
        connect(desktopShortcutsButton_, &QPushButton::clicked, this,
                &HotkeyDialog::registerDesktopShortcuts);
    }
    // Rows must exist before the tab order links them and before they are filled. fillRows blocks
    // the check boxes' signals, so filling does not write the same values back.
    buildRows();
    setTabOrder();
    fillRows();
    // Focus starts on the button, so no key box is capturing when the dialog opens.
    saveButton_->setFocus();

    parameters_.setNotifyActive(false);
}

// finishEdit runs first, so a binding still being captured in a box is stored before the list is
// built from the table. Each parameter gives up to two shortcuts, down and up. For example, seven
// parameters with both keys set give fourteen, and the count in the message is the list's size.
void HotkeyDialog::registerDesktopShortcuts() {
    finishEdit();
    // The tunewell installed beside the program, else the one on PATH.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/tunewell");
    const std::string tunewell = QFileInfo(beside).isExecutable() ? beside.toStdString() : "tunewell";
    std::vector<DesktopShortcut> shortcuts;
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const AdjustableParameter& p = parameters_.parameter(static_cast<KeyEventType>(i));
        // The names come from stepParameterNames by the same index; at() throws if that list is
        // shorter than the parameter count.
        const std::string name = stepParameterNames().at(i).toStdString();
        for (const auto& [key, direction] : {std::pair(p.decrease, "down"), std::pair(p.increase, "up")}) {
            // Empty bindings and controller buttons are left out, because a desktop shortcut takes
            // only a keyboard key and its modifiers.
            if (!key.isEmpty() && !key.controller) {
                shortcuts.push_back({"Quorvane Tunewell: " + name + " " + direction,
                                     tunewell + " step " + name + " " + direction,
                                     {key.keycode, key.alt, key.ctrl, key.shift}});
            }
        }
    }
    std::string problem;
    // replace reports failure through its result and fills problem with the reason shown in the
    // message.
    messages_.showMessage(
        GnomeCustomShortcuts::replace(shortcuts, problem)
            ? std::to_string(shortcuts.size()) +
                  " keys are now GNOME shortcuts (Settings, Keyboard, Custom Shortcuts). GNOME keeps "
                  "these keys from the game while they are set."
            : "GNOME's shortcuts could not be changed: " + problem,
        windowTitle().toStdString());
}

// If the dialog is destroyed without being closed, running done here still commits the open box,
// turns notifications back on and saves.
HotkeyDialog::~HotkeyDialog() {
    if (!closed_) {
        done(QDialog::Rejected);
    }
}

// Object names join a prefix, the base name and a suffix: the first row's decrease box becomes
// tb_maxbrakeforce_DEC.
void HotkeyDialog::buildRows() {
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const auto type = static_cast<KeyEventType>(i);
        const QString base = QString::fromLatin1(kRowTexts[static_cast<size_t>(i)].baseName);
        const int y = rowY(i);
        Row& r = rows_[static_cast<size_t>(i)];
        r.caption = label(this, QString::fromLatin1(kRowTexts[static_cast<size_t>(i)].caption),
                          {kCaptionX, y}, headingFont());
        r.decrease = textBox(this, "tb" + base + "DEC", {kDecreaseX, y, kKeyBoxWidth, kBoxHeight});
        r.increase = textBox(this, "tb" + base + "INC", {kIncreaseX, y, kKeyBoxWidth, kBoxHeight});
        r.step = textBox(this, "tb" + base + "VAL", {kStepX, y, kStepBoxWidth, kBoxHeight});
        r.show = checkBox(this, "cb" + base + "ISD", QStringLiteral("Show on Overlay"), {kShowX, y});
        r.sound = checkBox(this, "cb" + base + "SN", QStringLiteral("Sound Notify"), {kSoundX, y});
        // The check box may use the gap to the sound column less 4 pixels: 917 - 808 - 4 = 105.
        fitWidth(r.show, kSoundX - kShowX - 4);
        for (QLineEdit* box : {r.decrease, r.increase}) {
            // Its text is only ever a binding's; a read-only box takes no paste or drop either.
            box->setReadOnly(true);
            box->installEventFilter(this);
        }
        // Step boxes stay editable; only their focus changes and shortcut keys are filtered.
        r.step->installEventFilter(this);
        // Toggles write straight into the table; the lambda captures the row's type by value.
        connect(r.show, &QCheckBox::toggled, this,
                [this, type](bool show) { parameters_.setShowOnOverlay(type, show); });
        connect(r.sound, &QCheckBox::toggled, this,
                [this, type](bool play) { parameters_.setPlaySound(type, play); });
    }
}

// Tab runs down each column in turn: Save, then all decrease boxes top to bottom, then all
// increase boxes, show boxes, step boxes and sound boxes. The member pointers let one loop walk
// the two key columns.
void HotkeyDialog::setTabOrder() {
    std::vector<QWidget*> order{saveButton_};
    for (auto column : {&Row::decrease, &Row::increase}) {
        for (const Row& r : rows_) {
            order.push_back(r.*column);
        }
    }
    for (const Row& r : rows_) {
        order.push_back(r.show);
    }
    for (const Row& r : rows_) {
        order.push_back(r.step);
    }
    for (const Row& r : rows_) {
        order.push_back(r.sound);
    }
    // Linking each widget to the next makes one chain that starts at Save.
    for (size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void HotkeyDialog::fillRows() {
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const AdjustableParameter& p = parameters_.parameter(static_cast<KeyEventType>(i));
        const Row& r = rows_[static_cast<size_t>(i)];
        r.decrease->setText(QString::fromStdString(p.decrease.toString()));
        r.increase->setText(QString::fromStdString(p.increase.toString()));
        r.step->setText(QString::fromStdString(formatStep(p.step)));
        // The blockers stop toggled from firing, so filling does not call setShowOnOverlay or
        // setPlaySound.
        const QSignalBlocker quietShow(r.show), quietSound(r.sound);
        r.show->setChecked(p.showOnOverlay);
        r.sound->setChecked(p.playSound);
    }
}

// Gives the row's type and whether the box is the increase one; nullopt for step boxes and any
// other widget.
std::optional<std::pair<KeyEventType, bool>> HotkeyDialog::keyBoxBinding(const QLineEdit* box) const {
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const Row& r = rows_[static_cast<size_t>(i)];
        if (box == r.decrease || box == r.increase) {
            return std::pair{static_cast<KeyEventType>(i), box == r.increase};
        }
    }
    return std::nullopt;
}

std::optional<KeyEventType> HotkeyDialog::stepBoxType(const QLineEdit* box) const {
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        if (box == rows_[static_cast<size_t>(i)].step) {
            return static_cast<KeyEventType>(i);
        }
    }
    return std::nullopt;
}

// Only the line edits registered in buildRows are routed here. Any other watched object gets the
// base handling.
bool HotkeyDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    // An engaged optional counts as true even for a decrease box whose flag is false, or for the
    // first row's type.
    if (box && keyBoxBinding(box)) {
        return keyBoxEvent(box, event);
    }
    if (box && stepBoxType(box)) {
        return stepBoxEvent(box, event);
    }
    return QDialog::eventFilter(watched, event);
}

// Returning false lets the line edit handle focus as usual, while the dialog tracks which box is
// open.
bool HotkeyDialog::keyBoxEvent(QLineEdit* box, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
            currentBox_ = box;
            return false;
        case QEvent::FocusOut:
            leaveKeyBox(box);
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Tab only moves on: taking it as the binding too would rebind every box it passes.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                return false;
            }
            // Accepting the override makes Qt deliver the key as a KeyPress to the box instead of
            // running a matching shortcut.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();  // every other key is the box's, none a shortcut
                return true;
            }
            return takeKeyPress(box, key);
        }
        // Releases and input method events are dropped, so only key presses change a key box.
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

// Escape and Delete both move focus to Save, so the box's FocusOut runs leaveKeyBox. With no
// pending key, Escape redisplays the stored binding. Delete instead leaves an empty KeyType
// pending, which is then stored.
bool HotkeyDialog::takeKeyPress(QLineEdit* box, const QKeyEvent* key) {
    if (isModifierKey(key->key())) {
        return true;  // waits for the key they modify
    }
    if (key->key() == Qt::Key_Escape) {
        pendingKey_.reset();
        saveButton_->setFocus();  // leaving restores the stored binding
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        pendingKey_ = KeyType{};
        box->clear();
        saveButton_->setFocus();  // leaving stores the empty binding
        return true;
    }
    const uint32_t virtualKey = virtualKeyOf(key);
    if (virtualKey == 0) {
        return true;  // a key no binding can name
    }
    // Only Alt, Ctrl and Shift are kept: Ctrl+Shift+F5 becomes key(false, true, true, F5's virtual
    // key). Meta is dropped, and the shown binding is stored only when the box is left.
    const Qt::KeyboardModifiers held = key->modifiers();
    pendingKey_ = KeyType::key(held & Qt::AltModifier, held & Qt::ControlModifier, held & Qt::ShiftModifier,
                               virtualKey);
    box->setText(QString::fromStdString(pendingKey_->toString()));
    return true;
}

// Only call this with a key box, because the lookup is dereferenced. The box is rewritten from the
// table after storing, so it always shows what the table holds.
void HotkeyDialog::leaveKeyBox(QLineEdit* box) {
    const auto [type, increase] = *keyBoxBinding(box);
    if (pendingKey_) {
        if (increase) {
            parameters_.setIncreaseKey(type, *pendingKey_);
        } else {
            parameters_.setDecreaseKey(type, *pendingKey_);
        }
        pendingKey_.reset();
    }
    const AdjustableParameter& p = parameters_.parameter(type);
    box->setText(QString::fromStdString((increase ? p.increase : p.decrease).toString()));
    currentBox_ = nullptr;
}

bool HotkeyDialog::stepBoxEvent(QLineEdit* box, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
            currentBox_ = box;
            return false;
        case QEvent::FocusOut:
            // Switching to another window (the game) is no leaving: the step is checked when the
            // focus moves on within the dialog or the dialog closes, so a half-typed step never
            // brings up a message box in front of another application.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
                leaveStepBox(box);
            }
            return false;
        // Editing shortcuts are swallowed; every other key goes to the line edit as usual.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            return isClipboardShortcut(static_cast<QKeyEvent*>(event));
        default:
            return false;
    }
}

// currentBox_ is cleared before any message is shown, so finishEdit does not treat this box as
// still open while the message is up. A refused value leaves the stored step unchanged.
void HotkeyDialog::leaveStepBox(QLineEdit* box) {
    const KeyEventType type = *stepBoxType(box);
    currentBox_ = nullptr;
    if (const auto hundredths = parseStepHundredths(box->text().toStdString())) {
        parameters_.setStep(type, *hundredths);
    } else {
        messages_.showMessage("Error: Enter a valid value!", windowTitle().toStdString());
        // After done has set closed_, no refocus is scheduled on the closing dialog.
        if (!closed_) {
            // Back to the refused box once the focus has finished moving on, with its text
            // selected, so the user sees which step it was and types over it.
            QTimer::singleShot(0, box, [box] {
                box->setFocus(Qt::OtherFocusReason);
                box->selectAll();
            });
        }
    }
    // Valid or not, the box is rewritten from the table, so refused text is replaced by the stored
    // step before it is selected.
    box->setText(QString::fromStdString(formatStep(parameters_.parameter(type).step)));
}

// A button press is taken only while a key box is both being edited and holding focus. Step boxes
// and an unfocused dialog ignore it, and the button is stored when the box is left.
void HotkeyDialog::controllerButtonPressed(uint32_t devPvid, uint32_t button) {
    if (!currentBox_ || !keyBoxBinding(currentBox_) || currentBox_ != focusWidget()) {
        return;
    }
    pendingKey_ = KeyType::button(devPvid, button);
    currentBox_->setText(QString::fromStdString(pendingKey_->toString()));
}

void HotkeyDialog::keyPressEvent(QKeyEvent* event) {
    // Only "Save && Exit" closes the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Commits the open box as if focus had left it; does nothing when no box is open.
void HotkeyDialog::finishEdit() {
    if (!currentBox_) {
        return;
    }
    if (keyBoxBinding(currentBox_)) {
        leaveKeyBox(currentBox_);
    } else {
        leaveStepBox(currentBox_);
    }
}

// closed_ is set before finishEdit, so leaveStepBox does not schedule a refocus, and a second
// call, such as the destructor's after Save, skips the saving.
void HotkeyDialog::done(int result) {
    if (!closed_) {
        closed_ = true;
        // A box left by closing keeps what was typed or captured in it.
        finishEdit();
        parameters_.setNotifyActive(true);
        preferences_.save();
    }
    QDialog::done(result);
}
