/*
 * Registers a Google Test global environment that builds one QApplication before the first test
 * and destroys it after the last, picking the offscreen platform when none is set and substituting
 * the layout fonts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "layout_fonts.h"

namespace {

// Widgets, fonts and painting need one running application for the whole test program.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Only an unset or empty variable is replaced, so a platform the caller chose is kept; it
        // must be set before the application is constructed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
        substituteLayoutFonts();
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    // Fifteen bytes hold the fourteen-letter name and its terminator; these members outlive the
    // application, as QApplication requires of argc and argv.
    char name_[15] = "tunewell_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
