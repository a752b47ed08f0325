#include "media.h"

QImage GlobalResources::topImage;
QImage GlobalResources::middleImage;

QString mediaPath(const char* entry) {
    return QStringLiteral(":/QuorvaneTunewell.res.Media/") + QLatin1String(entry);
}

void loadResources() {
    Q_INIT_RESOURCE(media);  // the media live in a static library, which the linker would drop
    GlobalResources::middleImage = QImage(mediaPath("MINI-GUI-MIDDLE"));
    GlobalResources::topImage = QImage(mediaPath("MINI-GUI-TOP"));
}
