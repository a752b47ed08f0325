#include "media.h"

QImage GlobalResources::topImg;
QImage GlobalResources::middleImg;

QString mediaPath(const char* entry) {
    return QStringLiteral(":/QuorvaneTunewell.res.Media/") + QLatin1String(entry);
}

void LoadResources() {
    Q_INIT_RESOURCE(media);  // the media live in a static library, which the linker would drop
    GlobalResources::middleImg = QImage(mediaPath("MINI-GUI-MIDDLE"));
    GlobalResources::topImg = QImage(mediaPath("MINI-GUI-TOP"));
}
