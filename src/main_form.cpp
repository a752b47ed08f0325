#include "main_form.h"

#include <QFile>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>

#include "channel_graphs.h"
#include "editor_spin_box.h"
#include "filter_form.h"
#include "media.h"
#include "picture_box.h"
#include "qt_message_sink.h"
#include "settings_file.h"
#include "update_progress_form.h"

namespace {

constexpr int kCommunicationInterval = 10;
constexpr int kDataRateInterval = 1000;
constexpr int kFirmwareTransferInterval = 1;

QString tagOf(QObject* control) {
    return control->property("tag").toString();
}

}  // namespace

MainForm::MainForm(std::shared_ptr<HidBackend> backend, MessageSink& messages, QWidget* parent)
    : QWidget(parent),
      askLoadFilter([this] { return FilterForm::askLoadSelection(this); }),
      backend_(std::move(backend)),
      pump_(*backend_, *this, messages),
      settingsFiles_({[this](Channel& c) { UpdateConfig(c); },
                      [this] {
                          UpdateGUIFromClutchChannel();
                          UpdateGUIFromBreakChannel();
                          UpdateGUIFromThrottleChannel();
                      },
                      [this] { return askLoadFilter(); }},
                     messages),
      firmwareTransfer_(messages),
      // Qt reads "*.*" literally, which would hide files without a dot.
      ofd_fw(this, QString(), QString(), QStringLiteral("bin (*.bin);;All files (*)")),
      ofd_config(this, QString(), QString(), QString::fromLatin1(kSettingsFileDialogFilter)),
      sfd_config(this, QString(), QString(), QString::fromLatin1(kSettingsFileDialogFilter)) {
    ofd_fw.setAcceptMode(QFileDialog::AcceptOpen);
    ofd_fw.setFileMode(QFileDialog::ExistingFile);
    ofd_config.setAcceptMode(QFileDialog::AcceptOpen);
    ofd_config.setFileMode(QFileDialog::ExistingFile);
    ofd_config.selectFile(QString::fromLatin1(kSettingsFileOpenName));
    sfd_config.setAcceptMode(QFileDialog::AcceptSave);
    ui.setupUi(this);
    InitOther();
    connectHandlers();
    timer_communication.setInterval(kCommunicationInterval);
    timer1.setInterval(kDataRateInterval);
    connect(&timer_communication, &QTimer::timeout, this, &MainForm::timer_communication_Tick);
    connect(&timer1, &QTimer::timeout, this, [this] { pump_.timer1_Tick(); });
    timer_communication.start();
    timer1.start();
}

MainForm::~MainForm() {
    // The editors may sit on a unit page; give them back to the template so each is deleted once.
    moveEditorsTo(ui.tp_Product);
    StopSignal();
    Global::Reset();
}

void MainForm::StopSignal() {
    HidDevice::StopSignal();
}

void MainForm::InitOther() {
    ui.tc_Product->blockSignals(true);
    ui.tc_Product->removeTab(ui.tc_Product->indexOf(ui.tp_Product));
    ui.tc_Product->setCurrentIndex(-1);
    ui.tc_Product->blockSignals(false);
    ui.tp_Product->hide();
    Global::OldPageIndex = -1;

    LoadResources();
    Global::HidDevList.clear();

    buildPedalEditors();
    connectGraphPainters();
    auto sizesOf = [](const PedalEditors& p) {
        auto size = [](PictureBox* box) { return GuiSize{box->width(), box->height()}; };
        return ChannelGUIInfo{size(p.graphs[0]), size(p.graphs[1]), size(p.graphs[2]), size(p.graphs[3])};
    };
    Channel::SetChannelGUIInfo(sizesOf(pedals_[kClutch]), sizesOf(pedals_[kBrake]),
                               sizesOf(pedals_[kThrottle]));

    if (backend_->arrivalDescriptor() >= 0) {
        arrivalNotifier_ = new QSocketNotifier(backend_->arrivalDescriptor(), QSocketNotifier::Read, this);
        connect(arrivalNotifier_, &QSocketNotifier::activated, this, [this] { backend_->processArrivals(); });
    }
    backend_->addObserver(&pump_);

    ui.pb_logo->setImage(QImage(mediaPath("Quorvane_logo")));
    setWindowIcon(QIcon(mediaPath("Quorvane_icon")));
}

void MainForm::buildPedalEditors() {
    pedals_[kClutch] = {
        kClutch,
        ui.nud_Clutch_startdead,
        ui.nud_Clutch_enddead,
        nullptr,
        {ui.rb_Clutch_Linear, ui.rb_Clutch_Exponential, ui.rb_Clutch_OnePoint, ui.rb_Clutch_MultiPoint},
        ui.nup_Clutch_ExpValue,
        ui.nud_Clutch_OPvalue,
        ui.nud_Clutch_OPoffset,
        ui.nud_Clutch_MPindex,
        ui.nud_Clutch_MPvalue,
        ui.bt_Clutch_RestHit,
        ui.bt_Clutch_PressHit,
        {ui.pb_Clutch_Deadzone, ui.pb_Clutch_Input, ui.pb_Clutch_Output, ui.pb_Clutch_Adjustment},
        EditorKind::EndDeadZone};
    pedals_[kBrake] = {
        kBrake,
        ui.nud_Break_startdead,
        ui.nud_Break_enddead,
        ui.nud_Break_outputlimit,
        {ui.rb_Break_Linear, ui.rb_Break_Exponential, ui.rb_Break_OnePoint, ui.rb_Break_MultiPoint},
        ui.nup_Break_ExpValue,
        ui.nud_Break_OPvalue,
        ui.nud_Break_OPoffset,
        ui.nud_Break_MPindex,
        ui.nud_Break_MPvalue,
        ui.bt_Break_RestHit,
        nullptr,
        {ui.pb_Break_Deadzone, ui.pb_Break_Input, ui.pb_Break_Output, ui.pb_Break_Adjustment},
        EditorKind::MaxBrakeForce};
    pedals_[kThrottle] = {
        kThrottle,
        ui.nud_Throttle_startdead,
        ui.nud_Throttle_enddead,
        nullptr,
        {ui.rb_Throttle_Linear, ui.rb_Throttle_Exponential, ui.rb_Throttle_OnePoint,
         ui.rb_Throttle_MultiPoint},
        ui.nup_Throttle_ExpValue,
        ui.nud_Throttle_OPvalue,
        ui.nud_Throttle_OPoffset,
        ui.nud_Throttle_MPindex,
        ui.nud_Throttle_MPvalue,
        ui.bt_Throttle_RestHit,
        ui.bt_Throttle_PressHit,
        {ui.pb_Throttle_Deadzone, ui.pb_Throttle_Input, ui.pb_Throttle_Output, ui.pb_Throttle_Adjustment},
        EditorKind::EndDeadZone};
}

void MainForm::connectGraphPainters() {
    for (const PedalEditors& p : pedals_) {
        using Paint = void (*)(const Channel&, QPainter&, GuiSize);
        const Paint painters[] = {PaintDeadZone, PaintInput, PaintOutput, PaintAdjustment};
        for (int g = 0; g < 4; ++g) {
            PictureBox* box = p.graphs[g];
            const Paint paint = painters[g];
            box->setPaintCallback([this, box, paint](QPainter& painter, QSize outer) {
                if (const Channel* channel = GetTagChannel(tagOf(box))) {
                    paint(*channel, painter, GuiSize{outer.width(), outer.height()});
                }
            });
        }
    }
}

void MainForm::connectHandlers() {
    for (const PedalEditors& p : pedals_) {
        connectPedal(p);
    }
    connect(ui.nud_Break_outputlimit, &EditorSpinBox::valueChanged, this,
            [this] { nud_Break_outputlimit_ValueChanged(); });
    connect(ui.bt_ResetDefault, &QPushButton::clicked, this, [this] { bt_ResetDefault_Click(); });
    connect(ui.bt_refdev, &QPushButton::clicked, this, [this] { pump_.FindNewDevice(); });
    connect(ui.bt_LoadPedal, &QPushButton::clicked, this, [this] { pump_.bt_LoadPedal_Click(); });
    connect(ui.bt_SavePedal, &QPushButton::clicked, this, [this] { pump_.bt_SavePedal_Click(); });
    connect(ui.bt_FWUpdate, &QPushButton::clicked, this, [this] { bt_FWUpdate_Click(); });
    connect(ui.bt_LoadFile, &QPushButton::clicked, this, [this] { bt_LoadFile_Click(); });
    connect(ui.bt_SaveFile, &QPushButton::clicked, this, [this] { bt_SaveFile_Click(); });
    connect(ui.tc_Product, &QTabWidget::currentChanged, this, [this] { tc_Product_SelectedIndexChanged(); });
}

void MainForm::connectPedal(const PedalEditors& p) {
    connect(p.startdead, &EditorSpinBox::valueChanged, this,
            [this, box = p.startdead] { nud_startdead_ValueChanged(box); });
    connect(p.enddead, &EditorSpinBox::valueChanged, this,
            [this, box = p.enddead, kind = p.enddeadKind] { nud_enddead_ValueChanged(box, kind); });
    for (int kind = Linear; kind <= MultiPoint; ++kind) {
        QRadioButton* button = p.curveButtons[kind];
        connect(button, &QRadioButton::toggled, this,
                [this, button, kind] { rb_CheckedChanged(button, static_cast<CALCTYPE>(kind)); });
    }
    connect(p.ExpValue, &EditorSpinBox::valueChanged, this,
            [this, box = p.ExpValue] { nup_ExpValue_ValueChanged(box); });
    connect(p.OPvalue, &EditorSpinBox::valueChanged, this,
            [this, box = p.OPvalue] { nud_OPvalue_ValueChanged(box); });
    connect(p.OPoffset, &EditorSpinBox::valueChanged, this,
            [this, box = p.OPoffset] { nud_OPoffset_ValueChanged(box); });
    const PedalIndex pedal = p.pedal;
    connect(p.MPindex, &EditorSpinBox::valueChanged, this,
            [this, pedal] { nud_MPindex_ValueChanged(pedals_[pedal]); });
    connect(p.MPvalue, &EditorSpinBox::valueChanged, this,
            [this, pedal] { nud_MPvalue_ValueChanged(pedals_[pedal]); });
    connect(p.RestHit, &QPushButton::clicked, this, [this, button = p.RestHit] { bt_RestHit_Click(button); });
    if (p.PressHit) {
        connect(p.PressHit, &QPushButton::clicked, this,
                [this, button = p.PressHit] { bt_PressHit_Click(button); });
    }
}

Channel* MainForm::GetTagChannel(const QString& tag) {
    const auto& dev = Global::CurrentDevice;
    if (!dev) {
        return nullptr;
    }
    static const QString tags[] = {QStringLiteral("CLUTCH"), QStringLiteral("BREAK"),
                                   QStringLiteral("THROTTLE")};
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        if (tag == tags[pedal]) {
            pump_.NeedRedraw[pedal] = true;
            return &dev->channel(pedal);
        }
    }
    return nullptr;
}

void MainForm::UpdateConfig(Channel& channel) {
    pump_.UpdateConfig(channel);
}

void MainForm::nud_startdead_ValueChanged(EditorSpinBox* box) {
    if (Channel* c = GetTagChannel(tagOf(box))) {
        c->DeadZoneMin = fieldFromBoxValue(EditorKind::StartDeadZone, box->value());
        UpdateConfig(*c);
    }
}

void MainForm::nud_enddead_ValueChanged(EditorSpinBox* box, EditorKind kind) {
    if (Channel* c = GetTagChannel(tagOf(box))) {
        c->DeadZoneMax = fieldFromBoxValue(kind, box->value());
        UpdateConfig(*c);
    }
}

void MainForm::rb_CheckedChanged(QObject* button, CALCTYPE kind) {
    if (Channel* c = GetTagChannel(tagOf(button))) {
        c->CalcType = kind;
        UpdateConfig(*c);
    }
}

void MainForm::nup_ExpValue_ValueChanged(EditorSpinBox* box) {
    if (Channel* c = GetTagChannel(tagOf(box))) {
        c->Exponent = fieldFromBoxValue(EditorKind::Exponent, box->value());
        UpdateConfig(*c);
    }
}

void MainForm::nud_OPvalue_ValueChanged(EditorSpinBox* box) {
    if (Channel* c = GetTagChannel(tagOf(box))) {
        c->OnePointValue = fieldFromBoxValue(EditorKind::OnePointValue, box->value());
        UpdateConfig(*c);
    }
}

void MainForm::nud_OPoffset_ValueChanged(EditorSpinBox* box) {
    if (Channel* c = GetTagChannel(tagOf(box))) {
        c->OnePointOffset = fieldFromBoxValue(EditorKind::OnePointOffset, box->value());
        UpdateConfig(*c);
    }
}

void MainForm::nud_MPindex_ValueChanged(const PedalEditors& p) {
    Channel* c = GetTagChannel(tagOf(p.MPindex));
    if (!c) {
        return;
    }
    const int i = fieldFromBoxValue(EditorKind::MultiPointIndex, p.MPindex->value());
    p.MPvalue->setValue(boxValueFromField(EditorKind::MultiPointValue, c->MultiPointArray.at(i)));
    c->selected = i;
}

void MainForm::nud_MPvalue_ValueChanged(const PedalEditors& p) {
    if (Channel* c = GetTagChannel(tagOf(p.MPvalue))) {
        const int i = fieldFromBoxValue(EditorKind::MultiPointIndex, p.MPindex->value());
        c->MultiPointArray.at(i) = fieldFromBoxValue(EditorKind::MultiPointValue, p.MPvalue->value());
        UpdateConfig(*c);
    }
}

void MainForm::nud_Break_outputlimit_ValueChanged() {
    if (const auto& dev = Global::CurrentDevice) {
        dev->BreakChannel.BreakOutputLimit =
            fieldFromBoxValue(EditorKind::OutputLimit, ui.nud_Break_outputlimit->value());
        UpdateConfig(dev->BreakChannel);
    }
}

void MainForm::bt_RestHit_Click(QObject* button) {
    if (Channel* c = GetTagChannel(tagOf(button))) {
        c->CalibMin = c->ChannelValue;
        UpdateConfig(*c);
    }
}

void MainForm::bt_PressHit_Click(QObject* button) {
    if (Channel* c = GetTagChannel(tagOf(button))) {
        c->CalibMax = c->ChannelValue;
        UpdateConfig(*c);
    }
}

void MainForm::bt_ResetDefault_Click() {
    const auto dev = Global::CurrentDevice;
    if (!dev) {
        return;
    }
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        dev->channel(pedal).ResetDefault();
    }
    for (int pedal = kClutch; pedal <= kThrottle; ++pedal) {
        UpdateConfig(dev->channel(pedal));
    }
    UpdateGUIFromClutchChannel();
    UpdateGUIFromBreakChannel();
    UpdateGUIFromThrottleChannel();
}

void MainForm::UpdateGUIFromChannel(PedalIndex pedal) {
    const auto dev = Global::CurrentDevice;
    if (!dev) {
        return;
    }
    const PedalEditors& p = pedals_[pedal];
    // A copy: the boxes' handlers write the channel back while it is being read.
    const Channel shown = dev->channel(pedal);
    p.startdead->setValue(boxValueFromField(EditorKind::StartDeadZone, shown.DeadZoneMin));
    p.enddead->setValue(boxValueFromField(p.enddeadKind, shown.DeadZoneMax));
    if (p.outputlimit) {
        p.outputlimit->setValue(boxValueFromField(EditorKind::OutputLimit, shown.BreakOutputLimit));
    }
    if (shown.CalcType >= Linear && shown.CalcType <= MultiPoint) {
        p.curveButtons[shown.CalcType]->setChecked(true);
    }
    p.ExpValue->setValue(boxValueFromField(EditorKind::Exponent, shown.Exponent));
    p.OPvalue->setValue(boxValueFromField(EditorKind::OnePointValue, shown.OnePointValue));
    p.OPoffset->setValue(boxValueFromField(EditorKind::OnePointOffset, shown.OnePointOffset));
    p.MPindex->setValue(1);
    p.MPvalue->setValue(boxValueFromField(EditorKind::MultiPointValue, shown.MultiPointArray[0]));
}

void MainForm::RepaintPedal(PedalIndex pedal) {
    // While the window is minimised, as it mostly is while a simulator runs, painting would only
    // burn time; showing it again paints every box anyway.
    if (isMinimized() || !isVisible()) {
        return;
    }
    for (PictureBox* box : pedals_[pedal].graphs) {
        box->repaint();
    }
}

void MainForm::SetFirmwareInfoText(const std::string& text) {
    ui.bt_FWinfo->setText(displayText(text));
}

void MainForm::SetDataRateText(const std::string& text) {
    ui.label1->setText(QString::fromStdString(text));
    ui.label1->adjustSize();
}

void MainForm::ProcessUpdate(HidDevice& dev, const Payload& recvBytes) {
    firmwareTransfer_.ProcessUpdate(dev, recvBytes);
}

void MainForm::bt_FWUpdate_Click() {
    if (!Global::CurrentDevice || ofd_fw.exec() != QDialog::Accepted || ofd_fw.selectedFiles().isEmpty()) {
        return;
    }
    // The pump ran while the file dialog was open: the unit may have gone meanwhile.
    const std::shared_ptr<HidDevice> unit = Global::CurrentDevice;
    if (!unit) {
        return;
    }
    UpdateProgressForm form(this);
    connect(&form, &UpdateProgressForm::cancelRequested, this, [this] { firmwareTransfer_.cancel(); });
    if (firmwareTransfer_.start(unit, QFile::encodeName(ofd_fw.selectedFiles().constFirst()).toStdString(),
                                form)) {
        form.exec();
    }
}

void MainForm::timer_communication_Tick() {
    // Stopped for the pass, so that a message box shown during it holds the pump.
    timer_communication.stop();
    pump_.timer_communication_Tick();
    // The unit asks for one firmware block at a time; answering sooner than the usual pass
    // shortens a transfer several times over.
    timer_communication.start(firmwareTransfer_.showingProgress() ? kFirmwareTransferInterval
                                                                  : kCommunicationInterval);
}

void MainForm::moveEditorsTo(QWidget* page) {
    QWidget* const editors[] = {ui.bt_FWinfo,       ui.gb_Throttle, ui.gb_Clutch,   ui.bt_FWUpdate,
                                ui.bt_ResetDefault, ui.bt_SaveFile, ui.bt_LoadFile, ui.bt_SavePedal,
                                ui.bt_LoadPedal,    ui.gb_Break};
    for (QWidget* w : editors) {
        if (w->parentWidget() != page) {
            w->setParent(page);
            w->show();
        }
    }
}

void MainForm::bt_LoadFile_Click() {
    if (ofd_config.exec() == QDialog::Accepted && !ofd_config.selectedFiles().isEmpty()) {
        loadSettingsFile(ofd_config.selectedFiles().constFirst());
    }
}

void MainForm::bt_SaveFile_Click() {
    if (sfd_config.exec() == QDialog::Accepted && !sfd_config.selectedFiles().isEmpty()) {
        saveSettingsFile(sfd_config.selectedFiles().constFirst());
    }
}

int MainForm::loadSettingsFile(const QString& filename) {
    const auto dev = Global::CurrentDevice;
    if (!dev) {
        return LoadResult::Cancelled;
    }
    return settingsFiles_.bt_LoadFile_Click(filename, dev->ClutchChannel, dev->BreakChannel,
                                            dev->ThrottleChannel);
}

void MainForm::saveSettingsFile(const QString& filename) {
    if (const auto dev = Global::CurrentDevice) {
        settingsFiles_.bt_SaveFile_Click(filename, dev->ClutchChannel, dev->BreakChannel,
                                         dev->ThrottleChannel);
    }
}

void MainForm::tc_Product_SelectedIndexChanged() {
    UpdateProductPages();
}

void MainForm::UpdateProductPages() {
    QTabWidget* tabs = ui.tc_Product;
    const QSignalBlocker blocker(tabs);
    auto listed = [](const std::shared_ptr<HidDevice>& unit) {
        return unit && std::find(Global::HidDevList.begin(), Global::HidDevList.end(), unit) !=
                           Global::HidDevList.end();
    };

    // Pages of units that left the list go; the editors are taken off a page before it is deleted.
    bool selectedRemoved = false;
    for (int i = tabs->count() - 1; i >= 0; --i) {
        QWidget* page = tabs->widget(i);
        if (!listed(pageUnits_.value(page).lock())) {
            selectedRemoved = selectedRemoved || i == tabs->currentIndex();
            if (ui.gb_Clutch->parentWidget() == page) {
                moveEditorsTo(ui.tp_Product);
            }
            tabs->removeTab(i);
            pageUnits_.remove(page);
            page->deleteLater();
        }
    }
    for (const auto& unit : Global::HidDevList) {
        const bool hasPage = std::any_of(pageUnits_.cbegin(), pageUnits_.cend(),
                                         [&](const std::weak_ptr<HidDevice>& u) { return u.lock() == unit; });
        if (!hasPage) {
            auto* page = new QWidget;
            page->setAutoFillBackground(true);
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, Qt::white);
            page->setPalette(palette);
            pageUnits_.insert(page, unit);
            tabs->addTab(page, QStringLiteral("Korvix #%1").arg(++Global::NumDeviceCounter));
        }
    }
    if (selectedRemoved && tabs->count() > 0) {
        tabs->setCurrentIndex(0);
    }

    const int selected = tabs->currentIndex();
    if (selected < 0) {
        Global::CurrentDevice.reset();
        filledFrom_.reset();
    } else {
        // Pages follow the list's order, so page i's unit is list entry i.
        Global::CurrentDevice = pageUnits_.value(tabs->widget(selected)).lock();
        moveEditorsTo(tabs->widget(selected));
        // Filled when the unit behind the selection changes: after a page before it was removed
        // the index may stay the same while the unit does not.
        if (selected != Global::OldPageIndex || filledFrom_.lock() != Global::CurrentDevice) {
            filledFrom_ = Global::CurrentDevice;
            UpdateGUIFromClutchChannel();
            UpdateGUIFromBreakChannel();
            UpdateGUIFromThrottleChannel();
            pump_.UpdateCurrentDevFWInfo();
        }
    }
    Global::OldPageIndex = selected;
    ui.tc_Family->setVisible(!Global::HidDevList.empty());
    firmwareTransfer_.deviceListChanged(Global::HidDevList);
}

void SetUD_MinMax(EditorSpinBox* box, double step) {
    const double s = static_cast<double>(static_cast<float>(box->value())) + step;
    if (s < box->minimum()) {
        box->setValue(box->minimum());
    } else if (s > box->maximum()) {
        box->setValue(box->maximum());
    } else {
        box->setValue(box->value() + step);
    }
}
