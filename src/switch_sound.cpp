#include "switch_sound.h"

#include <QSoundEffect>
#include <QUrl>

#include "debug_output.h"
#include "media.h"

namespace {

void reportFailure() {
    DebugOutput::write("Exp: the \"switch\" sound cannot be loaded or played on this machine");
}

}  // namespace

SwitchSound::SwitchSound() = default;
SwitchSound::~SwitchSound() = default;

void SwitchSound::play() {
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        QObject::connect(effect_.get(), &QSoundEffect::statusChanged, effect_.get(), [this] {
            if (effect_->status() == QSoundEffect::Error) {
                reportFailure();
            }
        });
        effect_->setSource(QUrl(QStringLiteral("qrc") + mediaPath("switch")));
    }
    if (effect_->status() == QSoundEffect::Error) {
        reportFailure();
        return;
    }
    // Plays once loaded when it is not yet; nothing waits for the end.
    effect_->play();
}
