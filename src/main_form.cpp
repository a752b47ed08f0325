#include "main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>

#include "connect_hint.h"
#include "curve_drag.h"
#include "curve_presets.h"
#include "editor_spin_box.h"
#include "filter_form.h"
#include "game_profiles_dialog.h"
#include "media.h"
#include "parameter_fields.h"
#include "picture_box.h"
#include "qt_message_sink.h"
#include "scheme_colours.h"
#include "settings_file.h"
#include "unit_access.h"
#include "unit_reader.h"
#include "update_progress_form.h"

namespace {

// The window's size and place (Qt's saveGeometry) beside the hotkeys in the preferences.
const std::string kWindowPlaceValue = "WINDOW_PLACE";
constexpr int kFirstPassDelay = 10;
constexpr std::chrono::milliseconds kBackgroundPassInterval{250};
constexpr int kDataRateInterval = 1000;
// After a beat, the I/O threads' batches are in: every unit is served by the same pass.
constexpr std::chrono::milliseconds kBeatGrace{2};

QString tagOf(QObject* control) {
    return control->property("tag").toString();
}

// Qt's own dialog, so that it opens in the detail view and wide enough for the name, size, type
// and date columns rather than at the platform's small default.
void prepareFileDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(860, 480);
    // Qt sizes the size, type and date columns for short samples ("128.88 GB", "mp3Folder" and an
    // American date); the files show "1023 bytes", longer type names and the locale's date.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QLocale locale = QLocale::system();
        const auto fit = [view](int column, const QStringList& widest) {
            int width = 0;
            for (const QString& text : widest) {
                width = std::max(width, view->fontMetrics().horizontalAdvance(text));
            }
            view->header()->resizeSection(column, width + 16);
        };
        fit(1, {locale.formattedDataSize(1023), locale.formattedDataSize(Q_INT64_C(1023) << 30)});
        fit(2, {QString(18, QLatin1Char('x'))});
        fit(3, {locale.toString(QDateTime(QDate(2000, 12, 30), QTime(23, 59, 59)), QLocale::ShortFormat)});
    }
    if (auto* places = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) {
        places->setSizes({140, 720});  // room for "Computer" and the home folder's name
    }
}

}  // namespace

MainForm::MainForm(std::shared_ptr<HidBackend> backend, MessageSink& messages, HotkeyServices hotkeys,
                   QWidget* parent)
    : QWidget(parent),
      askLoadFilter([this] { return FilterForm::askLoadSelection(this); }),
      askOnClose([this] { return ClosePrompt::ask(this); }),
      playSwitchSound([this] { switchSound_.play(); }),
      backend_(std::move(backend)),
      messages_(messages),
      hotkeys_(std::move(hotkeys)),
      preferences_(parameters_, *hotkeys_.store),
      pump_(*backend_, *this, messages),
      controllerInput_(hotkeys_.controllers.backend),
      settingsFiles_(settingsFileCallbacks([this] { return askLoadFilter(); }), messages),
      history_([this](HidDevice&, const std::array<bool, 3>& changed) { showRestored(changed); }),
      firmwareTransfer_(messages) {
    ui.setupUi(this);
    connectHint_ = std::make_unique<ConnectHint>(ui.connectHint, ui.connectChecklist);
    prepareWindow();
    connectHandlers();
    addUndoActions();
    // After the first pass, which searches for units, a pass runs only when a unit has queued
    // reports or failed: with no unit, or none sending, the window thread sleeps.
    pumpTimer_.setSingleShot(true);
    pumpTimer_.setTimerType(Qt::PreciseTimer);  // on the beat, not a millisecond or two beside it
    pumpTimer_.setInterval(kFirstPassDelay);
    serviceNotifier_ = new QSocketNotifier(HidDevice::serviceDescriptor(), QSocketNotifier::Read, this);
    connect(serviceNotifier_, &QSocketNotifier::activated, this, &MainForm::onServiceRequested);
    dataRateTimer_.setInterval(kDataRateInterval);
    connect(&pumpTimer_, &QTimer::timeout, this, &MainForm::pumpOnce);
    connect(&dataRateTimer_, &QTimer::timeout, this, [this] { pump_.updateDataRate(); });
    pumpTimer_.start();
    dataRateTimer_.start();
    connect(&covered_, &CoveredWindowWatch::coveredChanged, this, [this](bool covered) {
        // Painting for nobody behind a game costs the game; seen again, the window paints once.
        setUpdatesEnabled(!covered);
        followSight();
    });
}

MainForm::~MainForm() {
    delete overlay_.data();  // it shows this window's table
    // The editors may sit on a unit page; give them back to the template so each is deleted once.
    moveEditorsTo(ui.templatePage);
    stopUnitThreads();
    UnitReader::instance().setWatched(true);
    Global::reset();
}

void MainForm::stopUnitThreads() {
    HidDevice::stopAllThreads();
}

void MainForm::prepareWindow() {
    ui.unitTabs->blockSignals(true);
    ui.unitTabs->removeTab(ui.unitTabs->indexOf(ui.templatePage));
    ui.unitTabs->setCurrentIndex(-1);
    ui.unitTabs->blockSignals(false);
    ui.templatePage->hide();
    Global::oldPageIndex = -1;

    startHotkeys();
    controllerInput_.start();
    loadResources();
    Global::deviceList.clear();

    buildPedalEditors();
    connectGraphPainters();
    auto sizesOf = [](const PedalEditors& p) {
        auto size = [](PictureBox* box) { return GuiSize{box->width(), box->height()}; };
        return ChannelGUIInfo{size(p.graphs[0]), size(p.graphs[1]), size(p.graphs[2]), size(p.graphs[3])};
    };
    Channel::setChannelGUIInfo(sizesOf(pedals_[kClutch]), sizesOf(pedals_[kBrake]),
                               sizesOf(pedals_[kThrottle]));

    if (backend_->arrivalDescriptor() >= 0) {
        arrivalNotifier_ = new QSocketNotifier(backend_->arrivalDescriptor(), QSocketNotifier::Read, this);
        connect(arrivalNotifier_, &QSocketNotifier::activated, this, [this] { backend_->processArrivals(); });
    }
    backend_->addObserver(&pump_);

    logo_ = QImage(mediaPath("Quorvane_logo"));
    ui.logoBox->setImage(SchemeColours::logoFor(logo_, palette()));
    setWindowIcon(QIcon(mediaPath("Quorvane_icon")));
    controllerInput_.addCallback(
        [this](uint32_t devPvid, uint32_t button) { controllerButtonPressed(devPvid, button); });
}

void MainForm::startHotkeys() {
    controllerInput_.addCallback(
        [this](uint32_t devPvid, uint32_t button) { parameters_.handleControllerButton(devPvid, button); });
    preferences_.load();
    parameters_.addNotifyCallback(
        [this](const AdjustableParameter& p, AdjustmentReason reason) { onParameterAdjusted(p, reason); });
    KeyObserver& keys = *hotkeys_.keys;
    keys.setCallback([this](const KeyRelease& release) { parameters_.handleKeyRelease(release); });
    keys.setWantedKeys(parameters_.wantedKeys());
    if (keys.readyDescriptor() >= 0) {
        keyNotifier_ = new QSocketNotifier(keys.readyDescriptor(), QSocketNotifier::Read, this);
        connect(keyNotifier_, &QSocketNotifier::activated, this, [&keys] { keys.processReleases(); });
    }
}

void MainForm::onParameterAdjusted(const AdjustableParameter& parameter, AdjustmentReason reason) {
    if (reason == AdjustmentReason::Show) {
        refreshOverlay();
        return;
    }
    if (parameter.playSound) {
        playSwitchSound();
    }
    const double step = parameter.step / 100.0;
    if (EditorSpinBox* box = editorFor(parameter.type)) {
        // Each step is undone on its own, not with what was typed into the box before or after.
        history_.separate();
        stepClamped(box, reason == AdjustmentReason::Decrease ? -step : step);
        history_.separate();
    }
}

EditorSpinBox* MainForm::editorFor(KeyEventType type) {
    const ParameterField field = parameterField(type);
    const PedalEditors& p = pedals_[field.pedal];
    switch (field.editor) {
        case EditorKind::MaxBrakeForce:
            return p.endDeadZone;
        case EditorKind::OutputLimit:
            return p.outputLimit;
        case EditorKind::Exponent:
            return p.exponent;
        case EditorKind::OnePointValue:
            return p.onePointValue;
        case EditorKind::OnePointOffset:
            return p.onePointOffset;
        default:
            return nullptr;
    }
}

void MainForm::buildPedalEditors() {
    pedals_[kClutch] = {
        kClutch,
        ui.clutchStartDeadZone,
        ui.clutchEndDeadZone,
        nullptr,
        {ui.clutchLinearButton, ui.clutchExponentialButton, ui.clutchOnePointButton,
         ui.clutchMultiPointButton},
        ui.clutchExponent,
        ui.clutchOnePointValue,
        ui.clutchOnePointOffset,
        ui.clutchMultiPointIndex,
        ui.clutchMultiPointValue,
        ui.clutchRestButton,
        ui.clutchPressButton,
        {ui.clutchDeadZoneGraph, ui.clutchInputGraph, ui.clutchOutputGraph, ui.clutchCurveGraph},
        EditorKind::EndDeadZone};
    pedals_[kBrake] = {
        kBrake,
        ui.brakeStartDeadZone,
        ui.brakeMaxForce,
        ui.brakeOutputLimit,
        {ui.brakeLinearButton, ui.brakeExponentialButton, ui.brakeOnePointButton, ui.brakeMultiPointButton},
        ui.brakeExponent,
        ui.brakeOnePointValue,
        ui.brakeOnePointOffset,
        ui.brakeMultiPointIndex,
        ui.brakeMultiPointValue,
        ui.brakeRestButton,
        nullptr,
        {ui.brakeDeadZoneGraph, ui.brakeInputGraph, ui.brakeOutputGraph, ui.brakeCurveGraph},
        EditorKind::MaxBrakeForce};
    pedals_[kThrottle] = {
        kThrottle,
        ui.throttleStartDeadZone,
        ui.throttleEndDeadZone,
        nullptr,
        {ui.throttleLinearButton, ui.throttleExponentialButton, ui.throttleOnePointButton,
         ui.throttleMultiPointButton},
        ui.throttleExponent,
        ui.throttleOnePointValue,
        ui.throttleOnePointOffset,
        ui.throttleMultiPointIndex,
        ui.throttleMultiPointValue,
        ui.throttleRestButton,
        ui.throttlePressButton,
        {ui.throttleDeadZoneGraph, ui.throttleInputGraph, ui.throttleOutputGraph, ui.throttleCurveGraph},
        EditorKind::EndDeadZone};
}

void MainForm::connectGraphPainters() {
    for (PedalEditors& p : pedals_) {
        for (int g = 0; g < 4; ++g) {
            PictureBox* box = p.graphs[g];
            GraphView* view = &p.graphViews[g];
            box->setOpaque(true);
            box->setBackgroundRole(QPalette::Base);  // the page's colour
            // Only the curve plot draws an image, which a clip of many rectangles would make
            // costly; the others paint all their changed parts in one go.
            box->setPartsPaintedTogether(view->kind() != GraphKind::Adjustment);
            box->setPaintCallback([box, view, pedal = p.pedal](QPainter& painter, QSize outer) {
                if (const auto& dev = Global::currentDevice) {
                    view->paintKept(dev->channel(pedal), painter, GuiSize{outer.width(), outer.height()},
                                    box->palette().color(box->backgroundRole()),
                                    box->palette().color(box->foregroundRole()));
                }
            });
        }
    }
}

void MainForm::connectHandlers() {
    for (const PedalEditors& p : pedals_) {
        connectPedal(p);
    }
    connect(ui.brakeOutputLimit, &EditorSpinBox::valueChanged, this, [this] { onBrakeOutputLimitChanged(); });
    connect(ui.resetButton, &QPushButton::clicked, this, [this] { resetToDefaults(); });
    connect(ui.refreshButton, &QPushButton::clicked, this, [this] { pump_.findNewDevice(); });
    connect(ui.loadFromUnitButton, &QPushButton::clicked, this, [this] { pump_.requestSettingsFromUnit(); });
    connect(ui.saveToUnitButton, &QPushButton::clicked, this, [this] { pump_.storeSettingsInUnit(); });
    connect(ui.firmwareUpdateButton, &QPushButton::clicked, this, [this] { updateFirmware(); });
    connect(ui.loadFileButton, &QPushButton::clicked, this, [this] { loadSettingsFromFile(); });
    connect(ui.saveFileButton, &QPushButton::clicked, this, [this] { saveSettingsToFile(); });
    connect(ui.unitTabs, &QTabWidget::currentChanged, this, [this] { onSelectedPageChanged(); });
    connect(ui.hotkeysButton, &QPushButton::clicked, this, [this] { openHotkeyDialog(); });
    connect(ui.gameProfilesButton, &QPushButton::clicked, this,
            [this] { openGameProfilesDialog(this, messages_); });
    connect(ui.showOverlayButton, &QPushButton::clicked, this, [this] { showOverlay(); });
}

void MainForm::connectPedal(const PedalEditors& p) {
    connect(p.startDeadZone, &EditorSpinBox::valueChanged, this,
            [this, box = p.startDeadZone] { onStartDeadZoneChanged(box); });
    connect(p.endDeadZone, &EditorSpinBox::valueChanged, this,
            [this, box = p.endDeadZone, kind = p.endDeadZoneKind] { onEndDeadZoneChanged(box, kind); });
    for (int kind = Linear; kind <= MultiPoint; ++kind) {
        QRadioButton* button = p.curveButtons[kind];
        connect(button, &QRadioButton::toggled, this,
                [this, button, kind] { onCurveButtonToggled(button, static_cast<CALCTYPE>(kind)); });
    }
    connect(p.exponent, &EditorSpinBox::valueChanged, this,
            [this, box = p.exponent] { onExponentChanged(box); });
    connect(p.onePointValue, &EditorSpinBox::valueChanged, this,
            [this, box = p.onePointValue] { onOnePointValueChanged(box); });
    connect(p.onePointOffset, &EditorSpinBox::valueChanged, this,
            [this, box = p.onePointOffset] { onOnePointOffsetChanged(box); });
    const PedalIndex pedal = p.pedal;
    connect(p.multiPointIndex, &EditorSpinBox::valueChanged, this,
            [this, pedal] { onMultiPointIndexChanged(pedals_[pedal]); });
    connect(p.multiPointValue, &EditorSpinBox::valueChanged, this,
            [this, pedal] { onMultiPointValueChanged(pedals_[pedal]); });
    connect(p.restButton, &QPushButton::clicked, this,
            [this, button = p.restButton] { calibrateRest(button); });
    if (p.pressButton) {
        connect(p.pressButton, &QPushButton::clicked, this,
                [this, button = p.pressButton] { calibratePress(button); });
    }
    const CurveEditors curve{{p.curveButtons[0], p.curveButtons[1], p.curveButtons[2], p.curveButtons[3]},
                             p.exponent,
                             p.onePointValue,
                             p.onePointOffset,
                             p.multiPointIndex,
                             p.multiPointValue,
                             [pedal]() -> const Channel* {
                                 const auto& dev = Global::currentDevice;
                                 return dev ? &dev->channel(pedal) : nullptr;
                             }};
    PictureBox* curveBox = p.graphs[3];
    auto* drag = new CurveDrag(curveBox, curve);
    connect(drag, &CurveDrag::dragStarted, this, [this] {
        // The unit is kept alive for the drag's step even when it is pulled out meanwhile.
        curveDragUnit_ = Global::currentDevice;
        curveDragEdit_.emplace(history_, curveDragUnit_.get());
    });
    connect(drag, &CurveDrag::dragEnded, this, [this] {
        curveDragEdit_.reset();
        curveDragUnit_.reset();
    });
    addCurvePresets(curveBox, curve, [this](const std::function<void()>& apply) {
        const SettingsHistory::Edit edit(history_, Global::currentDevice.get());
        apply();
    });
}

Channel* MainForm::channelForTag(const QString& tag) {
    const auto& dev = Global::currentDevice;
    if (!dev) {
        return nullptr;
    }
    static const QString tags[] = {QStringLiteral("CLUTCH"), QStringLiteral("BREAK"),
                                   QStringLiteral("THROTTLE")};
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        if (tag == tags[pedal]) {
            pump_.needsRedraw[pedal] = true;
            return &dev->channel(pedal);
        }
    }
    return nullptr;
}

void MainForm::sendChannelConfig(Channel& channel) {
    if (pump_.sendChannelConfig(channel)) {
        history_.record(*Global::currentDevice, sender());
        showUnstored();
    }
    refreshOverlay();
}

void MainForm::addUndoActions() {
    QAction* undo = history_.group().createUndoAction(this, QStringLiteral("Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = history_.group().createRedoAction(this, QStringLiteral("Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    addAction(undo);
    addAction(redo);
    // A right click anywhere the controls leave it offers them.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainForm::showRestored(const std::array<bool, 3>& changed) {
    const auto dev = Global::currentDevice;
    if (!dev) {
        return;
    }
    fillEditorsQuietly();
    for (PedalIndex pedal : {kClutch, kBrake, kThrottle}) {
        if (changed[pedal]) {
            pump_.needsRedraw[pedal] = true;
            sendChannelConfig(dev->channel(pedal));
        }
    }
}

void MainForm::fillEditorsQuietly() {
    // The settings went out already, or go out after. Filling must not send: the curve button
    // going off would send the old curve after the new one.
    const bool filling = std::exchange(pump_.fillingEditors, true);
    fillClutchEditors();
    fillBrakeEditors();
    fillThrottleEditors();
    pump_.fillingEditors = filling;
}

void MainForm::settingsArrived(HidDevice& dev) {
    stored_.remember(dev);
    showUnstored();
    emit unitSettingsArrived(dev.serialNumber);
}

void MainForm::settingsStored(HidDevice& dev) {
    stored_.remember(dev);
    showUnstored();
}

void MainForm::showUnstored() {
    const bool unstored = Global::currentDevice && stored_.unstored(*Global::currentDevice);
    QFont font = ui.saveToUnitButton->font();
    // Left alone while nothing changes, so the button looks as laid out until an edit.
    if (font.bold() != unstored) {
        font.setBold(unstored);
        ui.saveToUnitButton->setFont(font);
    }
}

void MainForm::closeUnasked() {
    closingUnasked_ = true;
    close();
}

bool MainForm::settleUnstoredOnClose() {
    if (closingUnasked_) {
        return true;
    }
    std::vector<HidDevice*> unstored;
    for (const auto& dev : Global::deviceList) {
        if (stored_.unstored(*dev)) {
            unstored.push_back(dev.get());
        }
    }
    if (unstored.empty()) {
        return true;
    }
    switch (askOnClose()) {
        case ClosePrompt::Choice::Store:
            for (HidDevice* dev : unstored) {
                pump_.storeSettingsIn(*dev, false);
            }
            return true;
        case ClosePrompt::Choice::Leave:
            return true;
        case ClosePrompt::Choice::Stay:
            break;
    }
    return false;
}

void MainForm::openHotkeyDialog() {
    // What keeps a hotkey from working: the keyboard, and controllers the user may not read.
    QStringList problems;
    if (const std::string keyboard = hotkeys_.keys->unavailableReason(); !keyboard.empty()) {
        problems << QString::fromStdString(keyboard);
    }
    if (const std::string desktop = hotkeys_.keys->desktopNotice(); !desktop.empty()) {
        problems << QString::fromStdString(desktop);
    }
    for (const InputDeviceInfo& controller : controllerInput_.backend().unreadableControllers()) {
        problems << QStringLiteral(
                        "The game controller \"%1\" (%2) cannot be read: permission denied. "
                        "Its buttons work as hotkeys once the user may read it.")
                        .arg(QString::fromStdString(controller.name),
                             QString::fromStdString(controller.path));
    }
    auto* dialog =
        new HotkeyDialog(parameters_, preferences_, messages_, problems.join(QLatin1Char('\n')), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    hotkeyDialog_ = dialog;
    // The desktop is asked again for the keys bound now.
    connect(dialog, &QDialog::finished, this,
            [this] { hotkeys_.keys->setWantedKeys(parameters_.wantedKeys()); });
    dialog->open();
}

void MainForm::controllerButtonPressed(uint32_t devPvid, uint32_t button) {
    if (hotkeyDialog_) {
        hotkeyDialog_->controllerButtonPressed(devPvid, button);
    }
}

void MainForm::showOverlay() {
    if (overlay_) {
        return;
    }
    overlay_ = new OverlayWindow(parameters_, preferences_,
                                 [](KeyEventType type) { return keyConfigValue(type, currentUnit().get()); });
    overlay_->setAttribute(Qt::WA_DeleteOnClose);
    // The program still ends when the main window closes.
    overlay_->setAttribute(Qt::WA_QuitOnClose, false);
    overlay_->show();
}

void MainForm::refreshOverlay() {
    if (overlay_) {
        overlay_->refresh();
    }
}

void MainForm::onStartDeadZoneChanged(EditorSpinBox* box) {
    if (Channel* c = channelForTag(tagOf(box))) {
        c->DeadZoneMin = fieldFromBoxValue(EditorKind::StartDeadZone, box->value());
        sendChannelConfig(*c);
    }
}

void MainForm::onEndDeadZoneChanged(EditorSpinBox* box, EditorKind kind) {
    if (Channel* c = channelForTag(tagOf(box))) {
        c->DeadZoneMax = fieldFromBoxValue(kind, box->value());
        sendChannelConfig(*c);
    }
}

void MainForm::onCurveButtonToggled(QObject* button, CALCTYPE kind) {
    if (Channel* c = channelForTag(tagOf(button))) {
        c->CalcType = kind;
        sendChannelConfig(*c);
    }
}

void MainForm::onExponentChanged(EditorSpinBox* box) {
    if (Channel* c = channelForTag(tagOf(box))) {
        c->Exponent = fieldFromBoxValue(EditorKind::Exponent, box->value());
        sendChannelConfig(*c);
    }
}

void MainForm::onOnePointValueChanged(EditorSpinBox* box) {
    if (Channel* c = channelForTag(tagOf(box))) {
        c->OnePointValue = fieldFromBoxValue(EditorKind::OnePointValue, box->value());
        sendChannelConfig(*c);
    }
}

void MainForm::onOnePointOffsetChanged(EditorSpinBox* box) {
    if (Channel* c = channelForTag(tagOf(box))) {
        c->OnePointOffset = fieldFromBoxValue(EditorKind::OnePointOffset, box->value());
        sendChannelConfig(*c);
    }
}

void MainForm::onMultiPointIndexChanged(const PedalEditors& p) {
    Channel* c = channelForTag(tagOf(p.multiPointIndex));
    if (!c) {
        return;
    }
    const int i = fieldFromBoxValue(EditorKind::MultiPointIndex, p.multiPointIndex->value());
    p.multiPointValue->setValue(boxValueFromField(EditorKind::MultiPointValue, c->MultiPointArray.at(i)));
    c->selected = i;
}

void MainForm::onMultiPointValueChanged(const PedalEditors& p) {
    if (Channel* c = channelForTag(tagOf(p.multiPointValue))) {
        const int i = fieldFromBoxValue(EditorKind::MultiPointIndex, p.multiPointIndex->value());
        c->MultiPointArray.at(i) = fieldFromBoxValue(EditorKind::MultiPointValue, p.multiPointValue->value());
        sendChannelConfig(*c);
    }
}

void MainForm::onBrakeOutputLimitChanged() {
    if (const auto& dev = Global::currentDevice) {
        dev->brakeChannel.BrakeOutputLimit =
            fieldFromBoxValue(EditorKind::OutputLimit, ui.brakeOutputLimit->value());
        sendChannelConfig(dev->brakeChannel);
    }
}

void MainForm::calibrateRest(QObject* button) {
    if (Channel* c = channelForTag(tagOf(button))) {
        c->CalibMin = c->ChannelValue;
        sendChannelConfig(*c);
    }
}

void MainForm::calibratePress(QObject* button) {
    if (Channel* c = channelForTag(tagOf(button))) {
        c->CalibMax = c->ChannelValue;
        sendChannelConfig(*c);
    }
}

void MainForm::resetToDefaults() {
    const auto dev = Global::currentDevice;
    if (!dev) {
        return;
    }
    const SettingsHistory::Edit edit(history_, dev.get());
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        dev->channel(pedal).resetDefaults();
    }
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        sendChannelConfig(dev->channel(pedal));
    }
    fillClutchEditors();
    fillBrakeEditors();
    fillThrottleEditors();
}

void MainForm::fillPedalEditors(PedalIndex pedal) {
    const auto dev = Global::currentDevice;
    if (!dev) {
        return;
    }
    const SettingsHistory::Showing showing(history_, dev.get());
    const PedalEditors& p = pedals_[pedal];
    // A copy: the boxes' handlers write the channel back while it is being read.
    const Channel shown = dev->channel(pedal);
    p.startDeadZone->setValue(boxValueFromField(EditorKind::StartDeadZone, shown.DeadZoneMin));
    p.endDeadZone->setValue(boxValueFromField(p.endDeadZoneKind, shown.DeadZoneMax));
    if (p.outputLimit) {
        p.outputLimit->setValue(boxValueFromField(EditorKind::OutputLimit, shown.BrakeOutputLimit));
    }
    if (shown.CalcType >= Linear && shown.CalcType <= MultiPoint) {
        p.curveButtons[shown.CalcType]->setChecked(true);
    }
    p.exponent->setValue(boxValueFromField(EditorKind::Exponent, shown.Exponent));
    p.onePointValue->setValue(boxValueFromField(EditorKind::OnePointValue, shown.OnePointValue));
    p.onePointOffset->setValue(boxValueFromField(EditorKind::OnePointOffset, shown.OnePointOffset));
    p.multiPointIndex->setValue(1);
    p.multiPointValue->setValue(boxValueFromField(EditorKind::MultiPointValue, shown.MultiPointArray[0]));
    showUnstored();
}

void MainForm::repaintPedal(PedalIndex pedal) {
    // While the window is minimised or behind the game, as it mostly is while a simulator runs,
    // painting would only burn time; showing it again paints every box anyway.
    const auto& dev = Global::currentDevice;
    if (!inSight() || !isVisible() || !dev) {
        return;
    }
    const Channel& channel = dev->channel(pedal);
    PedalEditors& p = pedals_[pedal];
    for (int g = 0; g < 4; ++g) {
        // A resting pedal repeats its readings, and most changes move nothing by a pixel; the
        // rest mostly moves a bar's edge or a line. All boxes asked for in one pass are painted
        // and shown together, from the readings kept here.
        PictureBox* box = p.graphs[g];
        const QRegion changed = p.graphViews[g].keep(channel, GuiSize{box->width(), box->height()});
        if (!changed.isEmpty()) {
            box->update(changed.translated(box->clientRect().topLeft()));
        }
    }
}

void MainForm::setFirmwareInfoText(const std::string& text) {
    ui.firmwareInfo->setText(displayText(text));
}

void MainForm::setDataRateText(const std::string& text) {
    // Laying the label out every second is wasted while the window is out of sight; it is shown
    // on return.
    unseenDataRate_ = QString::fromStdString(text);
    if (inSight()) {
        showDataRate();
    }
}

void MainForm::showDataRate() {
    if (unseenDataRate_.isNull()) {
        return;
    }
    ui.dataRateLabel->setText(std::exchange(unseenDataRate_, QString()));
    ui.dataRateLabel->adjustSize();
}

bool MainForm::restorePlace() {
    const std::optional<StoreValues> stored = hotkeys_.store->readKey();
    if (!stored) {
        return false;
    }
    const auto place = stored->find(kWindowPlaceValue);
    if (place == stored->end() || place->second.type != StoreValue::Binary) {
        return false;
    }
    const std::vector<uint8_t>& bytes = place->second.data;
    return restoreGeometry(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void MainForm::closeEvent(QCloseEvent* event) {
    if (!settleUnstoredOnClose()) {
        event->ignore();
        return;
    }
    const QByteArray place = saveGeometry();
    hotkeys_.store->writeValues({{kWindowPlaceValue, StoreValue::binary({place.begin(), place.end()})}});
    QWidget::closeEvent(event);
}

void MainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        ui.logoBox->setImage(SchemeColours::logoFor(logo_, palette()));
    }
    if (event->type() == QEvent::WindowStateChange) {
        followSight();
    }
    QWidget::changeEvent(event);
}

void MainForm::followSight() {
    UnitReader::instance().setWatched(inSight());
    if (inSight()) {
        showDataRate();
    }
}

void MainForm::serveFirmwareBlock(HidDevice& dev, const Payload& recvBytes) {
    firmwareTransfer_.serveFirmwareBlock(dev, recvBytes);
}

void MainForm::updateFirmware() {
    if (!Global::currentDevice) {
        return;
    }
    // Qt reads "*.*" literally, which would hide files without a dot.
    QFileDialog& dialog = fileDialog(firmwareFileDialog_, QStringLiteral("bin (*.bin);;All files (*)"),
                                     QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // The pump ran while the file dialog was open: the unit may have gone meanwhile.
    const std::shared_ptr<HidDevice> unit = Global::currentDevice;
    if (!unit) {
        return;
    }
    UpdateProgressForm form(this);
    connect(&form, &UpdateProgressForm::cancelRequested, this, [this] { firmwareTransfer_.cancel(); });
    if (firmwareTransfer_.start(unit, QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString(),
                                form)) {
        form.exec();
    }
}

void MainForm::onServiceRequested() {
    // Nothing of the readings shows while the window is minimised or hidden, so the reports are
    // left to gather and served a few times a second, unless a firmware transfer waits on them.
    const bool watched = inSight() && isVisible();
    if (!watched && !firmwareTransfer_.showingProgress()) {
        serviceNotifier_->setEnabled(false);
        pumpTimer_.start(kBackgroundPassInterval);
        return;
    }
    pumpOnce();
}

void MainForm::pumpOnce() {
    // Off for the pass, so that a message box shown during it holds the pump.
    pumpTimer_.stop();
    serviceNotifier_->setEnabled(false);
    HidDevice::clearServiceRequest();
    const bool served = pump_.pumpOnce();
    // Reports after a quiet spell (an answer the user waits on) are served the moment they come.
    // While they stream in, the window wakes once per beat instead, when every unit's batch is in,
    // and repaints right after; unseen, it wakes only a few times a second. A firmware transfer
    // keeps its pace.
    const bool watched = inSight() && isVisible();
    if (served && !firmwareTransfer_.showingProgress()) {
        pumpTimer_.start(watched ? HidDevice::untilNextBeat() + kBeatGrace : kBackgroundPassInterval);
    } else {
        serviceNotifier_->setEnabled(true);
    }
}

void MainForm::moveEditorsTo(QWidget* page) {
    QWidget* const editors[] = {
        ui.firmwareInfo,   ui.throttleGroup,  ui.clutchGroup,      ui.firmwareUpdateButton, ui.resetButton,
        ui.saveFileButton, ui.loadFileButton, ui.saveToUnitButton, ui.loadFromUnitButton,   ui.brakeGroup};
    for (QWidget* w : editors) {
        if (w->parentWidget() != page) {
            w->setParent(page);
            w->show();
        }
    }
}

QFileDialog& MainForm::fileDialog(std::unique_ptr<QFileDialog>& dialog, const QString& filter,
                                  QFileDialog::AcceptMode mode, const QString& fileName) {
    // Made on first use and kept, so that it remembers its folder: a file dialog watches its
    // folder from the moment it exists, and would wake the window for every file written there.
    if (!dialog) {
        dialog = std::make_unique<QFileDialog>(this, QString(), QString(), filter);
        prepareFileDialog(*dialog);
        dialog->setAcceptMode(mode);
        if (mode == QFileDialog::AcceptOpen) {
            dialog->setFileMode(QFileDialog::ExistingFile);
        } else {
            // A name saved without a suffix would be found again only under "All files".
            dialog->setDefaultSuffix(QStringLiteral("xml"));
        }
        if (!fileName.isEmpty()) {
            dialog->selectFile(fileName);
        }
    }
    return *dialog;
}

void MainForm::loadSettingsFromFile() {
    QFileDialog& dialog = fileDialog(openSettingsDialog_, QString::fromLatin1(kSettingsFileDialogFilter),
                                     QFileDialog::AcceptOpen, QString::fromLatin1(kSettingsFileOpenName));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        loadSettingsFile(dialog.selectedFiles().constFirst());
    }
}

void MainForm::saveSettingsToFile() {
    QFileDialog& dialog = fileDialog(saveSettingsDialog_, QString::fromLatin1(kSettingsFileDialogFilter),
                                     QFileDialog::AcceptSave);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        saveSettingsFile(dialog.selectedFiles().constFirst());
    }
}

int MainForm::loadSettingsFile(const QString& filename) {
    const auto dev = Global::currentDevice;
    if (!dev) {
        return LoadResult::Cancelled;
    }
    const SettingsHistory::Edit edit(history_, dev.get());
    return settingsFiles_.loadSettingsFromFile(filename, dev->clutchChannel, dev->brakeChannel,
                                               dev->throttleChannel);
}

int MainForm::loadSettingsFile(const QString& filename, const LoadSelection& selection,
                               MessageSink& messages) {
    const auto dev = Global::currentDevice;
    if (!dev) {
        return LoadResult::Cancelled;
    }
    const SettingsHistory::Edit edit(history_, dev.get());
    SettingsFileCommands commands(settingsFileCallbacks([selection] { return selection; }), messages);
    return commands.loadSettingsFromFile(filename, dev->clutchChannel, dev->brakeChannel,
                                         dev->throttleChannel);
}

SettingsFileCommands::Callbacks MainForm::settingsFileCallbacks(
    std::function<std::optional<LoadSelection>()> askFilter) {
    return {[this](Channel& c) { sendChannelConfig(c); }, [this] { fillEditorsQuietly(); },
            std::move(askFilter)};
}

void MainForm::selectUnit(const std::shared_ptr<HidDevice>& unit) {
    for (auto page = pageUnits_.cbegin(); page != pageUnits_.cend(); ++page) {
        if (page.value().lock() == unit) {
            ui.unitTabs->setCurrentWidget(page.key());
            return;
        }
    }
}

void MainForm::saveSettingsFile(const QString& filename) {
    if (const auto dev = Global::currentDevice) {
        settingsFiles_.saveSettingsToFile(filename, dev->clutchChannel, dev->brakeChannel,
                                          dev->throttleChannel);
    }
}

void MainForm::onSelectedPageChanged() {
    updateUnitPages();
}

void MainForm::updateUnitPages() {
    QTabWidget* tabs = ui.unitTabs;
    const QSignalBlocker blocker(tabs);
    auto listed = [](const std::shared_ptr<HidDevice>& unit) {
        return unit && std::find(Global::deviceList.begin(), Global::deviceList.end(), unit) !=
                           Global::deviceList.end();
    };

    // Pages of units that left the list go; the editors are taken off a page before it is deleted.
    bool selectedRemoved = false;
    for (int i = tabs->count() - 1; i >= 0; --i) {
        QWidget* page = tabs->widget(i);
        if (!listed(pageUnits_.value(page).lock())) {
            selectedRemoved = selectedRemoved || i == tabs->currentIndex();
            if (ui.clutchGroup->parentWidget() == page) {
                moveEditorsTo(ui.templatePage);
            }
            tabs->removeTab(i);
            pageUnits_.remove(page);
            page->deleteLater();
        }
    }
    for (const auto& unit : Global::deviceList) {
        const bool hasPage = std::any_of(pageUnits_.cbegin(), pageUnits_.cend(),
                                         [&](const std::weak_ptr<HidDevice>& u) { return u.lock() == unit; });
        if (!hasPage) {
            auto* page = new QWidget;
            // White in the light scheme, as the editors' fields are.
            page->setBackgroundRole(QPalette::Base);
            page->setAutoFillBackground(true);
            pageUnits_.insert(page, unit);
            tabs->addTab(page, QStringLiteral("Korvix #%1").arg(++Global::unitCounter));
        }
    }
    if (selectedRemoved && tabs->count() > 0) {
        tabs->setCurrentIndex(0);
    }

    history_.keepOnly(Global::deviceList);
    stored_.keepOnly(Global::deviceList);
    const int selected = tabs->currentIndex();
    if (selected < 0) {
        Global::currentDevice.reset();
        filledFrom_.reset();
    } else {
        // Pages follow the list's order, so page i's unit is list entry i.
        Global::currentDevice = pageUnits_.value(tabs->widget(selected)).lock();
        moveEditorsTo(tabs->widget(selected));
        // Filled when the unit behind the selection changes: after a page before it was removed
        // the index may stay the same while the unit does not.
        if (selected != Global::oldPageIndex || filledFrom_.lock() != Global::currentDevice) {
            filledFrom_ = Global::currentDevice;
            fillClutchEditors();
            fillBrakeEditors();
            fillThrottleEditors();
            pump_.showCurrentFirmwareInfo();
        }
    }
    Global::oldPageIndex = selected;
    history_.select(Global::currentDevice.get());
    showUnstored();
    // The graphs show the readings of the unit now selected.
    for (PedalIndex pedal : {kClutch, kBrake, kThrottle}) {
        repaintPedal(pedal);
    }
    ui.familyTabs->setVisible(!Global::deviceList.empty());
    showAccessProblem();
    firmwareTransfer_.deviceListChanged(Global::deviceList);
}

void MainForm::showAccessProblem() {
    // One line per node refused, then what to do about it once.
    QStringList lines;
    std::vector<std::string> advice;
    for (const UnitOpenFailure& failure : pump_.openFailures()) {
        const auto problem = permissionProblemLines(failure);
        if (!problem.empty()) {
            lines << QString::fromStdString(problem.front());
            advice.assign(problem.begin() + 1, problem.end());
        }
    }
    for (const std::string& line : advice) {
        lines << QString::fromStdString(line);
    }
    connectHint_->showProblem(lines);
}

void stepClamped(EditorSpinBox* box, double step) {
    const double s = static_cast<double>(static_cast<float>(box->value())) + step;
    if (s < box->minimum()) {
        box->setValue(box->minimum());
    } else if (s > box->maximum()) {
        box->setValue(box->maximum());
    } else {
        box->setValue(box->value() + step);
    }
}
