#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

namespace {

// Text and fonts need a running QGuiApplication; the tests share one.
class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app = std::make_unique<QGuiApplication>(argc, argv); }
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    char name[14] = "graphs_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

}  // namespace
