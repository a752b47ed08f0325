#pragma once

#include <QFileDialog>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "adjustable_parameters.h"
#include "close_prompt.h"
#include "communication_pump.h"
#include "controller_input.h"
#include "covered_window_watch.h"
#include "editor_units.h"
#include "firmware_update.h"
#include "graph_view.h"
#include "hid_environment.h"
#include "hotkey_dialog.h"
#include "hotkey_services.h"
#include "load_selection.h"
#include "main_form_ui.h"
#include "message_sink.h"
#include "overlay_window.h"
#include "preferences.h"
#include "settings_file_commands.h"
#include "settings_history.h"
#include "switch_sound.h"
#include "unit_settings.h"

class QRadioButton;
class QPushButton;
class EditorSpinBox;
class PictureBox;
class ConnectHint;

// The main window: one page per connected unit, and one set of pedal editors that moves onto
// the selected unit's page. Edits go into the current unit's channels and on to the unit.
class MainForm : public QWidget, public PumpWindow {
    Q_OBJECT

public:
    MainForm(std::shared_ptr<HidBackend> backend, MessageSink& messages,
             HotkeyServices hotkeys = HotkeyServices::detached(), QWidget* parent = nullptr);
    ~MainForm() override;

    // Asks every unit's I/O thread to end with its stop report.
    static void stopUnitThreads();

    // PumpWindow
    void updateUnitPages() override;
    void fillPedalEditors(PedalIndex pedal) override;
    void repaintPedal(PedalIndex pedal) override;
    void setFirmwareInfoText(const std::string& text) override;
    void setDataRateText(const std::string& text) override;
    void serveFirmwareBlock(HidDevice& dev, const Payload& recvBytes) override;
    void settingsArrived(HidDevice& dev) override;
    void settingsStored(HidDevice& dev) override;

    void fillClutchEditors() { fillPedalEditors(kClutch); }
    void fillBrakeEditors() { fillPedalEditors(kBrake); }
    void fillThrottleEditors() { fillPedalEditors(kThrottle); }

    // The current unit's channel named by a control's tag; marks that pedal for repainting.
    Channel* channelForTag(const QString& tag);
    void sendChannelConfig(Channel& channel);
    void resetToDefaults();

    // The file commands once a file is chosen; the buttons ask for the file first.
    int loadSettingsFile(const QString& filename);
    void saveSettingsFile(const QString& filename);
    // The same load for a request from outside: the choices given instead of the filter dialog,
    // and what would be a message box told to `messages`.
    int loadSettingsFile(const QString& filename, const LoadSelection& selection, MessageSink& messages);
    // Shows the unit's page, as a click on its tab does.
    void selectUnit(const std::shared_ptr<HidDevice>& unit);
    // Asks which settings a file load takes; the "Load config filter" dialog unless replaced.
    std::function<std::optional<LoadSelection>()> askLoadFilter;
    // Asks what becomes of settings no unit has stored when the window closes; the close prompt
    // unless replaced.
    std::function<ClosePrompt::Choice()> askOnClose;

    CommunicationPump& pump() { return pump_; }
    // Game-controller presses; the hotkey dialog registers its callback here, after the others.
    ControllerInput& controllerInput() { return controllerInput_; }
    AdjustableParameters& adjustableParameters() { return parameters_; }
    Preferences& preferences() { return preferences_; }
    const KeyObserver& keyObserver() const { return *hotkeys_.keys; }
    // Plays the "switch" sound that confirms an adjustment, unless replaced.
    std::function<void()> playSwitchSound;

    // "Controls and Overlay configuration", window-modal; bindings rest while it is open.
    void openHotkeyDialog();
    HotkeyDialog* hotkeyDialog() const { return hotkeyDialog_; }
    // "Show Overlay": opens the overlay unless one is open already.
    void showOverlay();
    OverlayWindow* overlay() const { return overlay_; }
    // Paints an open overlay again at once.
    void refreshOverlay();
    // Puts the window where the user last left it, as the preferences keep it; false when they
    // keep no place.
    bool restorePlace();
    // Closes for a signal or the session's end: nobody is there to answer the close prompt, and
    // settings not stored stay in the unit until it is powered off.
    void closeUnasked();
    MainFormUi ui;

signals:
    // A unit, just found or come back, has sent the settings of all its pedals.
    void unitSettingsArrived(quint32 serialNumber);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    // A newly pressed controller button, offered to the hotkey dialog while it is open.
    void controllerButtonPressed(uint32_t devPvid, uint32_t button);

private:
    // One pedal's editor controls; the brake has no full-press button but an output limit.
    struct PedalEditors {
        PedalIndex pedal;
        EditorSpinBox* startDeadZone;
        EditorSpinBox* endDeadZone;
        EditorSpinBox* outputLimit;
        QRadioButton* curveButtons[4];  // by CALCTYPE
        EditorSpinBox* exponent;
        EditorSpinBox* onePointValue;
        EditorSpinBox* onePointOffset;
        EditorSpinBox* multiPointIndex;
        EditorSpinBox* multiPointValue;
        QPushButton* restButton;
        QPushButton* pressButton;
        PictureBox* graphs[4];  // dead zone, input, output, curve: the repaint order
        EditorKind endDeadZoneKind;
        std::array<GraphView, 4> graphViews{GraphView(GraphKind::DeadZone), GraphView(GraphKind::Input),
                                            GraphView(GraphKind::Output), GraphView(GraphKind::Adjustment)};
    };

    void prepareWindow();
    void buildPedalEditors();
    void connectGraphPainters();
    void connectHandlers();
    void connectPedal(const PedalEditors& editors);
    void moveEditorsTo(QWidget* page);
    void onServiceRequested();
    void pumpOnce();
    void showDataRate();
    // Whether the user can see the window: not minimised, nor behind a game.
    bool inSight() const { return !isMinimized() && !covered_.covered(); }
    void followSight();
    void startHotkeys();
    // Steps the parameter's editor as the user would, so the editor sends what changed.
    void onParameterAdjusted(const AdjustableParameter& parameter, AdjustmentReason reason);
    EditorSpinBox* editorFor(KeyEventType type);

    void onStartDeadZoneChanged(EditorSpinBox* box);
    void onEndDeadZoneChanged(EditorSpinBox* box, EditorKind kind);
    void onCurveButtonToggled(QObject* button, CALCTYPE kind);
    void onExponentChanged(EditorSpinBox* box);
    void onOnePointValueChanged(EditorSpinBox* box);
    void onOnePointOffsetChanged(EditorSpinBox* box);
    void onMultiPointIndexChanged(const PedalEditors& editors);
    void onMultiPointValueChanged(const PedalEditors& editors);
    void onBrakeOutputLimitChanged();
    void calibrateRest(QObject* button);
    void calibratePress(QObject* button);
    void onSelectedPageChanged();
    void addUndoActions();
    // Shows settings put back by undo or redo and sends the changed pedals, as the edit did.
    void showRestored(const std::array<bool, 3>& changed);
    // Fills every editor from the current unit without sending what filling changes.
    void fillEditorsQuietly();
    // Marks "Save setting to Pedal" while the current unit holds settings it has not stored.
    void showUnstored();
    // False when the user stays.
    bool settleUnstoredOnClose();
    bool closingUnasked_ = false;
    // Where the connect hint stands: why a unit that is plugged in cannot be opened, if so.
    void showAccessProblem();
    void updateFirmware();
    QFileDialog& fileDialog(std::unique_ptr<QFileDialog>& dialog, const QString& filter,
                            QFileDialog::AcceptMode mode, const QString& fileName = QString());
    void loadSettingsFromFile();
    void saveSettingsToFile();
    SettingsFileCommands::Callbacks settingsFileCallbacks(
        std::function<std::optional<LoadSelection>()> askFilter);

    std::shared_ptr<HidBackend> backend_;
    MessageSink& messages_;
    HotkeyServices hotkeys_;
    AdjustableParameters parameters_;
    Preferences preferences_;
    SwitchSound switchSound_;
    CommunicationPump pump_;
    ControllerInput controllerInput_;
    std::array<PedalEditors, 3> pedals_{};
    SettingsFileCommands settingsFiles_;
    SettingsHistory history_;
    // A curve drag in progress: one step of the unit's history when it ends.
    std::shared_ptr<HidDevice> curveDragUnit_;
    std::optional<SettingsHistory::Edit> curveDragEdit_;
    StoredSettings stored_;
    FirmwareTransfer firmwareTransfer_;
    std::unique_ptr<QFileDialog> firmwareFileDialog_;
    std::unique_ptr<QFileDialog> openSettingsDialog_;
    std::unique_ptr<QFileDialog> saveSettingsDialog_;
    QTimer pumpTimer_;
    QTimer dataRateTimer_;
    QSocketNotifier* arrivalNotifier_ = nullptr;
    QSocketNotifier* keyNotifier_ = nullptr;
    QPointer<HotkeyDialog> hotkeyDialog_;
    QPointer<OverlayWindow> overlay_;
    QSocketNotifier* serviceNotifier_ = nullptr;
    QHash<QWidget*, std::weak_ptr<HidDevice>> pageUnits_;
    std::weak_ptr<HidDevice> filledFrom_;
    std::unique_ptr<ConnectHint> connectHint_;
    CoveredWindowWatch covered_{*this};
    QString unseenDataRate_;  // the data rate told while the window was minimised
    QImage logo_;             // as embedded; shown inked for the colour scheme
};

// Steps a spin box by a signed step, clamped to its range; an unchanged value fires nothing.
void stepClamped(EditorSpinBox* box, double step);
