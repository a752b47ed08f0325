// The message boxes as the player sees them: a title on every one, and the system's text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "qt_message_sink.h"

namespace {

struct BoxCase {
    std::string caption;
    QString title;
};

TEST(QtMessageSink, EveryBoxHasATitle) {
    const BoxCase cases[] = {
        {"", "Quorvane Tunewell"},
        {"Firmware update", "Firmware update"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.caption);
        QtMessageSink sink;
        QString title, text;
        // Read and closed once it is up, from inside its own loop.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                box->accept();
            }
        });
        sink.showMessage("Save success\r\nDone", c.caption, MessageButtons::Ok);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, "Save success\nDone");
    }
}

}  // namespace
