/*
 * Tests the firmware update progress dialog alone and inside a modal firmware transfer against a
 * simulated unit. The standalone tests check the fixed layout and window flags, that user close
 * attempts leave the dialog shown, that Cancel emits cancelRequested and closes, and that bar
 * values the bar refuses are skipped. ModalTransferTest writes the image to a temporary file,
 * starts the transfer with the form as its progress target, and drives the pump from a 1 ms QTimer
 * while exec() runs, so the dialog's own event loop is what moves the transfer. TearDown stops
 * device threads and resets Global before the simulated rig is torn down.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "firmware_image.h"
#include "recording_message_sink.h"
#include "simulated_rig.h"
#include "transfer_rig.h"
#include "update_progress_form.h"

namespace {

// findChild returns the first QPushButton child it finds; these tests take that to be the Cancel
// button.
QPushButton* cancelButton(UpdateProgressForm& form) {
    return form.findChild<QPushButton*>();
}

TEST(UpdateProgressForm, IsASmallFixedToolWindowWithoutCloseBox) {
    UpdateProgressForm form;
    EXPECT_EQ(form.windowTitle(), "Device update...");
    EXPECT_EQ(form.minimumSize(), QSize(450, 75));
    EXPECT_EQ(form.maximumSize(), QSize(450, 75));
    EXPECT_TRUE(form.isModal());
    const Qt::WindowFlags flags = form.windowFlags();
    // Masking with WindowType_Mask compares only the window type, leaving the hint bits to the
    // loop below.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    for (const auto hint : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                            Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint}) {
        // Streaming the hint into the failure message shows which flag is still set.
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
    }

    EXPECT_EQ(form.progressBar->geometry(), QRect(12, 12, 426, 23));
    EXPECT_EQ(form.progressBar->minimum(), 0);
    EXPECT_EQ(form.progressBar->maximum(), 1000);
    EXPECT_EQ(form.progressBar->value(), 0);
    ASSERT_TRUE(cancelButton(form));
    EXPECT_EQ(cancelButton(form)->text(), "Cancel");
    EXPECT_EQ(cancelButton(form)->geometry(), QRect(191, 46, 75, 23));
    EXPECT_EQ(form.byteLabel->text(), "0/0");
    EXPECT_EQ(form.byteLabel->pos(), QPoint(12, 51));
    EXPECT_FALSE(form.closeAllowed);
}

TEST(UpdateProgressForm, RefusesEveryCloseTheProgramDidNotAskFor) {
    struct CloseCase {
        const char* name;
        std::function<void(UpdateProgressForm&)> attempt;
    };
    // Each attempt is a close the program did not ask for, so closeAllowed is still false and the
    // dialog must stay shown.
    const CloseCase cases[] = {
        {"window manager close, Alt+F4", [](UpdateProgressForm& f) { f.close(); }},
        {"Escape", [](UpdateProgressForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"reject", [](UpdateProgressForm& f) { f.reject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form per case, so an attempt that did close the form cannot hide a later case's
        // result.
        UpdateProgressForm form;
        form.show();
        c.attempt(form);
        EXPECT_TRUE(form.isVisible());
    }
}

TEST(UpdateProgressForm, CancelAsksForTheCancelAndCloses) {
    UpdateProgressForm form;
    QSignalSpy cancelled(&form, &UpdateProgressForm::cancelRequested);
    form.show();

    QTest::mouseClick(cancelButton(form), Qt::LeftButton);

    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(form.closeAllowed);
    EXPECT_FALSE(form.isVisible());
}

TEST(UpdateProgressForm, ShowsBytesAndBarAndSkipsValuesTheBarRefuses) {
    UpdateProgressForm form;
    form.showProgress("32 b /100 b", 320);
    EXPECT_EQ(form.byteLabel->text(), "32 b /100 b");
    EXPECT_GE(form.byteLabel->width(), form.byteLabel->sizeHint().width()) << "sized to its text";
    EXPECT_EQ(form.progressBar->value(), 320);

    // 1001 is one past the bar's maximum of 1000: the label still takes the new text while the bar
    // keeps 320.
    form.showProgress("64 b /100 b", 1001);
    EXPECT_EQ(form.byteLabel->text(), "64 b /100 b");
    EXPECT_EQ(form.progressBar->value(), 320);
}

// The main window's glue: the dialog runs modally while the communication timer keeps the
// pump going, and only the transfer or "Cancel" ends it.
class ModalTransferTest : public SimulatedRig {
protected:
    void TearDown() override {
        HidDevice::stopAllThreads();
        Global::reset();
        SimulatedRig::TearDown();
    }

    // What MainForm::updateFirmware does once the file was chosen; `whileShown` runs in the
    // dialog's event loop.
    int runUpdate(const std::shared_ptr<HidDevice>& device,
                  const std::function<void(UpdateProgressForm&)>& whileShown) {
        // The transfer is started from a path, so the image is written to a temporary file that
        // lives until runUpdate returns.
        firmware_image::TempFile onDisk(file);
        UpdateProgressForm form;
        QObject::connect(&form, &UpdateProgressForm::cancelRequested, [&] { rig.transfer.cancel(); });
        // A refused start returns -1 before the timer or dialog run, a value no QDialog result
        // uses.
        if (!rig.transfer.start(device, onDisk.path(), form)) {
            return -1;
        }
        QTimer pumpTimer_;
        QObject::connect(&pumpTimer_, &QTimer::timeout, [&] { rig.pump.pumpOnce(); });
        // Without this timer nothing would call pumpOnce while exec() blocks, and the transfer
        // would never move.
        pumpTimer_.start(1);
        // A zero-delay single shot runs only once exec() has entered its event loop, so whileShown
        // sees the dialog shown.
        QTimer::singleShot(0, &form, [&] { whileShown(form); });
        const int result = form.exec();
        // Read before the form goes out of scope with the function.
        labelAtEnd = form.byteLabel->text();
        return result;
    }

    std::shared_ptr<HidDevice> unitWith(SimulatedUnit::FirmwareBehaviour behaviour) {
        unit = plug();
        unit->setFirmwareBehaviour(behaviour);
        // Waits until the first device in Global::deviceList reports build 23; nullptr if
        // pumpUntil's bound passes first.
        return rig.identifiedUnit(0, 23);
    }

    RecordingMessageSink messages;
    TransferRig rig{*environment.backend, messages, FirmwareTransfer::sleepOnThisThread};
    std::shared_ptr<SimulatedUnit> unit;
    // 4096 bytes makes the final label read "4096 b /4096 b".
    std::vector<uint8_t> file = firmware_image::validFile(4096);
    QString labelAtEnd;
};

TEST_F(ModalTransferTest, DialogClosesAfterTheCompletionMessage) {
    auto device = unitWith(SimulatedUnit::FirmwareBehaviour::Normal);
    ASSERT_TRUE(device);

    // The program's own close after the completion message ends exec() with Rejected.
    EXPECT_EQ(runUpdate(device, [](UpdateProgressForm&) {}), QDialog::Rejected);

    EXPECT_EQ(labelAtEnd, "4096 b /4096 b");
    EXPECT_EQ(messages.texts.back(), kFirmwareSentText);
    EXPECT_EQ(unit->firmwareImage(), firmware_image::imageOf(file));
}

TEST_F(ModalTransferTest, CancelEndsTheDialogAndTellsTheUnit) {
    auto device = unitWith(SimulatedUnit::FirmwareBehaviour::StopAsking);
    ASSERT_TRUE(device);

    runUpdate(device,
              [](UpdateProgressForm& form) { QTest::mouseClick(cancelButton(form), Qt::LeftButton); });

    // The cancel frame can reach the unit after exec() returns, so this polls; byte 1 of each
    // received frame is compared with CMD_UPDATECANCEL.
    EXPECT_TRUE(waitUntil([&] {
        const auto frames = unit->receivedFrames();
        return std::any_of(frames.begin(), frames.end(),
                           [](const HidFrame& f) { return f[1] == CMD_UPDATECANCEL; });
    })) << "code 34 reached the unit";
    // Exactly one message: nothing about completion or failure follows the cancel.
    EXPECT_EQ(messages.texts.size(), 1u) << "only the confirmation";
}

}  // namespace
