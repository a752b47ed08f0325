#pragma once

#include <QFileDialog>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "communication_pump.h"
#include "editor_units.h"
#include "firmware_update.h"
#include "hid_environment.h"
#include "load_selection.h"
#include "main_form_ui.h"
#include "message_sink.h"
#include "settings_file_commands.h"

class QRadioButton;
class QPushButton;
class EditorSpinBox;
class PictureBox;

// The main window: one page per connected unit, and one set of pedal editors that moves onto
// the selected unit's page. Edits go into the current unit's channels and on to the unit.
class MainForm : public QWidget, public PumpWindow {
    Q_OBJECT

public:
    MainForm(std::shared_ptr<HidBackend> backend, MessageSink& messages, QWidget* parent = nullptr);
    ~MainForm() override;

    // Asks every unit's I/O thread to end with its stop report.
    static void StopSignal();

    // PumpWindow
    void UpdateProductPages() override;
    void UpdateGUIFromChannel(PedalIndex pedal) override;
    void RepaintPedal(PedalIndex pedal) override;
    void SetFirmwareInfoText(const std::string& text) override;
    void SetDataRateText(const std::string& text) override;
    void ProcessUpdate(HidDevice& dev, const Payload& recvBytes) override;

    void UpdateGUIFromClutchChannel() { UpdateGUIFromChannel(kClutch); }
    void UpdateGUIFromBreakChannel() { UpdateGUIFromChannel(kBrake); }
    void UpdateGUIFromThrottleChannel() { UpdateGUIFromChannel(kThrottle); }

    // The current unit's channel named by a control's tag; marks that pedal for repainting.
    Channel* GetTagChannel(const QString& tag);
    void UpdateConfig(Channel& channel);
    void bt_ResetDefault_Click();

    // The file commands once a file is chosen; the buttons ask for the file first.
    int loadSettingsFile(const QString& filename);
    void saveSettingsFile(const QString& filename);
    // Asks which settings a file load takes; the "Load config filter" dialog unless replaced.
    std::function<std::optional<LoadSelection>()> askLoadFilter;

    CommunicationPump& pump() { return pump_; }
    MainFormUi ui;

private:
    // One pedal's editor controls; the brake has no full-press button but an output limit.
    struct PedalEditors {
        PedalIndex pedal;
        EditorSpinBox* startdead;
        EditorSpinBox* enddead;
        EditorSpinBox* outputlimit;
        QRadioButton* curveButtons[4];  // by CALCTYPE
        EditorSpinBox* ExpValue;
        EditorSpinBox* OPvalue;
        EditorSpinBox* OPoffset;
        EditorSpinBox* MPindex;
        EditorSpinBox* MPvalue;
        QPushButton* RestHit;
        QPushButton* PressHit;
        PictureBox* graphs[4];  // dead zone, input, output, curve: the repaint order
        EditorKind enddeadKind;
    };

    void InitOther();
    void buildPedalEditors();
    void connectGraphPainters();
    void connectHandlers();
    void connectPedal(const PedalEditors& editors);
    void moveEditorsTo(QWidget* page);
    void timer_communication_Tick();

    void nud_startdead_ValueChanged(EditorSpinBox* box);
    void nud_enddead_ValueChanged(EditorSpinBox* box, EditorKind kind);
    void rb_CheckedChanged(QObject* button, CALCTYPE kind);
    void nup_ExpValue_ValueChanged(EditorSpinBox* box);
    void nud_OPvalue_ValueChanged(EditorSpinBox* box);
    void nud_OPoffset_ValueChanged(EditorSpinBox* box);
    void nud_MPindex_ValueChanged(const PedalEditors& editors);
    void nud_MPvalue_ValueChanged(const PedalEditors& editors);
    void nud_Break_outputlimit_ValueChanged();
    void bt_RestHit_Click(QObject* button);
    void bt_PressHit_Click(QObject* button);
    void tc_Product_SelectedIndexChanged();
    void bt_FWUpdate_Click();
    void bt_LoadFile_Click();
    void bt_SaveFile_Click();

    std::shared_ptr<HidBackend> backend_;
    CommunicationPump pump_;
    std::array<PedalEditors, 3> pedals_{};
    SettingsFileCommands settingsFiles_;
    FirmwareTransfer firmwareTransfer_;
    QFileDialog ofd_fw;
    QFileDialog ofd_config;
    QFileDialog sfd_config;
    QTimer timer_communication;
    QTimer timer1;
    QSocketNotifier* arrivalNotifier_ = nullptr;
    QHash<QWidget*, std::weak_ptr<HidDevice>> pageUnits_;
    std::weak_ptr<HidDevice> filledFrom_;
};

// Steps a spin box by a signed step, clamped to its range; an unchanged value fires nothing.
void SetUD_MinMax(EditorSpinBox* box, double step);
