#pragma once

#include <sstream>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "channel.h"
#include "load_selection.h"

// The three pedals of one unit, as the file commands get them.
struct Pedals {
    Channel clutch{0};
    Channel brake{1};
    Channel throttle{2};
};

// Every field of a channel in one line, so a mismatch shows which field differs.
inline std::string describe(const Channel& c) {
    std::ostringstream out;
    out << "index " << c.index() << " readings " << c.ChannelValue << '/' << c.ChannelValueDeadZone << '/'
        << c.ChannelValueCalculated << " calib " << c.CalibMin << '-' << c.CalibMax << " dead "
        << c.DeadZoneMin << '/' << c.DeadZoneMax << " limit " << c.BrakeOutputLimit << " type " << c.CalcType
        << " exp " << c.Exponent << " op " << c.OnePointOffset << '/' << c.OnePointValue << " mp";
    for (int v : c.MultiPointArray) {
        out << ' ' << v;
    }
    out << " selected " << c.selected;
    return out.str();
}

inline QString configData(const char* name) {
    return QStringLiteral(TUNEWELL_TEST_DATA "/config/") + QString::fromLatin1(name);
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline LoadSelection nothingSelected() {
    LoadSelection s;
    s.clutch = s.throttle = {false, false, false};
    s.brake = {{false, false, false}, false};
    return s;
}
