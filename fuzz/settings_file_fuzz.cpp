// A settings file as the user might choose it. Input: two bytes choosing what the load filter
// takes, then the file. Checked: a load that fails changes nothing, and one that succeeds
// changes only what was chosen. When the top bit of the choice is set, the rest of the input
// gives three pedals' settings instead, which are saved and loaded back: what was chosen must
// come back exactly, the rest stay.
#include <unistd.h>

#include <QFile>

#include "fuzz_support.h"
#include "settings_file.h"
#include "settings_schema.h"

namespace {

using namespace SettingsSchema;

PedalSelection pedalSelection(unsigned bits) {
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

bool sameChannel(const Channel& a, const Channel& b) {
    return a.sameSettings(b) && a.ChannelValue == b.ChannelValue &&
           a.ChannelValueDeadZone == b.ChannelValueDeadZone &&
           a.ChannelValueCalculated == b.ChannelValueCalculated;
}

// What a load with this choice makes of `before`, given the settings the file holds.
Channel expectedAfterLoad(const Channel& before, const Channel& inFile, const PedalSelection& chosen,
                          bool outputLimit) {
    Channel c = before;
    if (chosen.loadStartDeadZone) {
        c.DeadZoneMin = inFile.DeadZoneMin;
    }
    if (chosen.loadEndDeadZone) {
        c.DeadZoneMax = inFile.DeadZoneMax;
    }
    if (outputLimit) {
        c.BrakeOutputLimit = inFile.BrakeOutputLimit;
    }
    if (chosen.loadCurve) {
        c.CalcType = inFile.CalcType;
        switch (inFile.CalcType) {
            case Exponential:
                c.Exponent = inFile.Exponent;
                break;
            case OnePoint:
                c.OnePointValue = inFile.OnePointValue;
                c.OnePointOffset = inFile.OnePointOffset;
                break;
            case MultiPoint:
                c.MultiPointArray = inFile.MultiPointArray;
                break;
            default:
                break;
        }
    }
    return c;
}

// Settings inside every range, each from the input.
Channel channelFrom(int index, InputReader& input) {
    const auto number = [&](int low, int high) {
        const uint32_t raw = input.byte() | input.byte() << 8;
        return low + static_cast<int>(raw % static_cast<uint32_t>(high - low + 1));
    };
    Channel c(index);
    c.CalibMin = number(0, 65535);
    c.CalibMax = number(0, 65535);
    c.ChannelValue = number(0, 65535);
    c.DeadZoneMin = number(0, kDeadZoneLimit);
    c.DeadZoneMax = number(0, kDeadZoneLimit);
    c.BrakeOutputLimit = number(0, kPerMilleLimit);
    c.CalcType = static_cast<CALCTYPE>(number(Linear, MultiPoint));
    c.Exponent = kExponentZero + number(-kExponentLimit, kExponentLimit);
    c.OnePointValue = kOnePointCentre + number(-kOnePointLimit, kOnePointLimit);
    c.OnePointOffset = kOnePointCentre + number(-kOnePointLimit, kOnePointLimit);
    for (int32_t& point : c.MultiPointArray) {
        point = number(0, kPerMilleLimit);
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader input(data, size);
    const unsigned bits = input.byte() | input.byte() << 8;
    LoadSelection selection;
    selection.clutch = pedalSelection(bits);
    static_cast<PedalSelection&>(selection.brake) = pedalSelection(bits >> 3);
    selection.brake.loadOutputLimit = (bits & 0x40) != 0;
    selection.throttle = pedalSelection(bits >> 7);
    const bool cancel = (bits & 0x400) != 0;
    const bool roundTrip = (bits & 0x8000) != 0;

    AgreeingMessages messages;
    std::vector<uint8_t> file(input.rest(), input.rest() + input.restSize());
    std::array<Channel, 3> inFile = {Channel(0), Channel(1), Channel(2)};
    if (roundTrip) {
        for (int i = 0; i < 3; ++i) {
            inFile[static_cast<size_t>(i)] = channelFrom(i, input);
        }
        static const QString saved = QStringLiteral("/tmp/settings-fuzz-%1.xml").arg(::getpid());
        saveKorvixSettings(saved, inFile[0], inFile[1], inFile[2], messages);
        QFile written(saved);
        expect(written.open(QIODevice::ReadOnly), "the settings file is written");
        const QByteArray bytes = written.readAll();
        file.assign(bytes.begin(), bytes.end());
    }
    std::array<Channel, 3> channels = {channelFrom(0, input), channelFrom(1, input), channelFrom(2, input)};
    const std::array<Channel, 3> before = channels;

    const MemoryFile onDisk(file.data(), file.size());
    const int result = loadKorvixSettings(
        QString::fromStdString(onDisk.path()), channels[0], channels[1], channels[2],
        [&]() -> std::optional<LoadSelection> {
            if (cancel) {
                return std::nullopt;
            }
            return selection;
        },
        messages);
    expect(!roundTrip || result == (cancel ? LoadResult::Cancelled : LoadResult::Loaded),
           "a saved file loads again");
    const PedalSelection* chosen[] = {&selection.clutch, &selection.brake, &selection.throttle};
    for (size_t i = 0; i < channels.size(); ++i) {
        if (result != LoadResult::Loaded) {
            expect(sameChannel(channels[i], before[i]), "a load that fails changes nothing");
            continue;
        }
        const bool outputLimit = i == 1 && selection.brake.loadOutputLimit;
        // What the file holds is known only for a file that was saved here; for any other file,
        // what was not chosen must stay.
        const Channel expected =
            expectedAfterLoad(before[i], roundTrip ? inFile[i] : channels[i], *chosen[i], outputLimit);
        expect(sameChannel(channels[i], expected), "a load takes what was chosen and nothing else");
    }
    return 0;
}
