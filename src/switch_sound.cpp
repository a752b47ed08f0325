#include "switch_sound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "debug_output.h"
#include "media.h"

namespace {

constexpr const char* kNotLoaded = "the \"switch\" sound cannot be loaded";

void reportFailure(const char* why) {
    DebugOutput::write(std::string("Exp: ") + why);
}

}  // namespace

SwitchSound::SwitchSound() = default;
SwitchSound::~SwitchSound() = default;

void SwitchSound::play() {
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        reportFailure("no audio output device");
        return;
    }
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        QObject::connect(effect_.get(), &QSoundEffect::statusChanged, effect_.get(), [this] {
            if (effect_->status() == QSoundEffect::Error) {
                reportFailure(kNotLoaded);
            }
        });
        effect_->setSource(QUrl(QStringLiteral("qrc") + mediaPath("switch")));
    }
    if (effect_->status() == QSoundEffect::Error) {
        reportFailure(kNotLoaded);
        return;
    }
    // Plays once loaded when it is not yet; nothing waits for the end.
    effect_->play();
}
