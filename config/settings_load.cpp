/*
 * Reads a settings file into the three channels in stages: it reads the whole file into an XML
 * tree, checks the root, version and model, then asks for the filter. After that it reads each
 * selected setting into copies of the channels. Any missing element, bad number or wrong point
 * count throws a LoadError that ends the load before the real channels are touched. The copies are
 * applied only when all three pedals have been read, and loadKorvixSettings turns exceptions into
 * a shown message and Failed.
 */
#include <algorithm>
#include <new>
#include <string>

#include <QBuffer>
#include <QFile>

#include "decimal_int.h"
#include "regular_file.h"
#include "settings_file.h"
#include "settings_schema.h"
#include "xml_tree.h"

using namespace SettingsSchema;
using Element = XmlTree::Element;

namespace {

// Ends a load; loadKorvixSettings shows its description and returns Failed.
struct LoadError {
    std::string kind;
    std::string message;
    std::string description() const { return kind + ": " + message; }
};

std::string quoted(const QString& text) {
    return '"' + text.toStdString() + '"';
}

// Throws with the path of the element searched, giving a text such as Missing element:
// "DeadZoneMin" in QuorvaneConfig/Clutch.
template <typename Found>
Found required(std::optional<Found> found, const char* kind, const char* name, const Element& where) {
    if (!found) {
        throw LoadError{kind, quoted(QString::fromLatin1(name)) + " in " + where.path().toStdString()};
    }
    return *std::move(found);
}

Element requireChild(const Element& parent, const char* name) {
    return required(parent.firstChild(name), "Missing element", name, parent);
}

QString requireAttribute(const Element& element, const char* name) {
    return required(element.attribute(name), "Missing attribute", name, element);
}

// Ok passes the value through; OutOfRange and NotANumber each end the load with the element's text
// and path in the message.
int32_t checkedNumber(const Element& element, const DecimalInt& number) {
    if (number.status == DecimalInt::Status::Ok) {
        return number.value;
    }
    const std::string where = quoted(element.text()) + " in " + element.path().toStdString();
    if (number.status == DecimalInt::Status::OutOfRange) {
        throw LoadError{"Overflow error", where + " is beyond 32 bits"};
    }
    throw LoadError{"Format error", where + " is not a whole number"};
}

XmlTree readDocument(const QString& filename) {
    // The size cap is applied while reading, so a file larger than kMaxSettingsFileSize is refused
    // before any parsing.
    const FileContents contents =
        readRegularFile(QFile::encodeName(filename).toStdString(), kMaxSettingsFileSize);
    if (contents.status == FileContents::Status::Failed) {
        throw LoadError{"File error", quoted(filename) + ": " + contents.errorText};
    }
    // A status that is neither Failed nor ok carries a complete sentence of its own, so it is
    // shown without the file name.
    if (!contents.ok()) {
        throw LoadError{"File error", contents.errorText + " Nothing was loaded."};
    }
    // fromRawData does not copy, so `contents` must outlive `bytes` and `buffer`; both end with
    // this function, after the tree has been built.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(contents.bytes.data()),
                                               static_cast<qsizetype>(contents.bytes.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString error;
    auto tree = XmlTree::read(buffer, &error);
    if (!tree) {
        throw LoadError{"XML error", error.toStdString()};
    }
    return std::move(*tree);
}

// Reads the settings of one pedal in the schema of one file version.
class ChannelLoader {
public:
    ChannelLoader(const BrakeNames& brakeNames, MessageSink& messages, std::vector<ClampedValue>* clamped)
        : brakeNames_(brakeNames), messages_(messages), clamped_(clamped) {}

    const char* brakeElement() const { return brakeNames_.channel; }

    // For the brake, loadEndDeadZone selects the version's maximum-force element, which is stored
    // in DeadZoneMax, and the output limit has its own flag; other pedals read DeadZoneMax
    // directly.
    void loadChannel(const Element& nodemodel, Channel& c, bool isBrake, const PedalSelection& selection,
                     bool loadOutputLimit) const {
        if (selection.loadStartDeadZone) {
            c.DeadZoneMin = loadValue(nodemodel, kDeadZoneMin, 0, kDeadZoneLimit);
        }
        if (isBrake) {
            if (selection.loadEndDeadZone) {
                c.DeadZoneMax = loadValue(nodemodel, brakeNames_.maxForce, 0, kDeadZoneLimit);
            }
            if (loadOutputLimit) {
                c.BrakeOutputLimit = loadValue(nodemodel, brakeNames_.outputLimit, 0, kPerMilleLimit);
            }
        } else if (selection.loadEndDeadZone) {
            c.DeadZoneMax = loadValue(nodemodel, kDeadZoneMax, 0, kDeadZoneLimit);
        }
        if (selection.loadCurve) {
            // Clamped between Linear and MultiPoint before the cast, so a number outside that
            // range becomes the nearest kind rather than an unknown one.
            c.CalcType = static_cast<CALCTYPE>(loadValue(nodemodel, kCalcType, Linear, MultiPoint));
            // Runs only with the curve, and switches on the kind just read, so the parameters read
            // always belong to the kind stored.
            loadCurveParameters(nodemodel, c);
        }
    }

private:
    int loadValue(const Element& nodemodel, const char* name, int limitMin, int limitMax) const {
        const Element element = requireChild(nodemodel, name);
        const DecimalInt number = parseDecimalInt32(element.text());
        // A non-number shows this message and then makes checkedNumber throw, so the user sees two
        // messages for it.
        if (number.status == DecimalInt::Status::NotANumber) {
            messages_.showMessage("Numeric convert error " + quoted(element.text()) + " in " + name);
        }
        return clampedValue(element, checkedNumber(element, number), limitMin, limitMax);
    }

    int clampedValue(const Element& element, int32_t value, int limitMin, int limitMax) const {
        // For example, 12000 for a dead zone is taken as 10000 and recorded with given 12000; a
        // value in range records nothing.
        const int32_t taken = std::clamp(value, limitMin, limitMax);
        if (clamped_ && taken != value) {
            clamped_->push_back({element.path().toStdString(), value, taken});
        }
        return taken;
    }

    void loadCurveParameters(const Element& nodemodel, Channel& c) const {
        switch (c.CalcType) {
            case Exponential:
                // The file holds the exponent relative to kExponentZero, as the writer subtracts
                // it; the clamp applies to the file's value before the offset is added.
                c.Exponent = loadValue(nodemodel, kExpValue, -kExponentLimit, kExponentLimit) + kExponentZero;
                break;
            case OnePoint:
                // File values from -490 to 490 become 10 to 990 once kOnePointCentre (500) is
                // added; a file value of 100 is stored as 600.
                c.OnePointOffset =
                    loadValue(nodemodel, kOnePointOffset, -kOnePointLimit, kOnePointLimit) + kOnePointCentre;
                c.OnePointValue =
                    loadValue(nodemodel, kOnePointValue, -kOnePointLimit, kOnePointLimit) + kOnePointCentre;
                break;
            case MultiPoint:
                loadMultiPoint(requireChild(nodemodel, kValues), c);
                break;
            // Linear loads no parameters, and the channel copy keeps the ones it had.
            default:
                break;
        }
    }

    void loadMultiPoint(const Element& values, Channel& c) const {
        const std::vector<Element> points = values.children(kValue);
        // Only children named "Value" are counted, and there must be exactly nine; other child
        // elements are ignored.
        if (points.size() != kMultiPointCount) {
            throw LoadError{"Count error", "Values count error: " + std::to_string(points.size()) +
                                               "(but need 9) in " + values.path().toStdString()};
        }
        for (int i = 0; i < kMultiPointCount; ++i) {
            // Each point is clamped to 0 to 1000; unlike loadValue, a non-number here shows only
            // the Format error.
            c.MultiPointArray[i] = clampedValue(
                points[i], checkedNumber(points[i], parseDecimalInt32(points[i].text())), 0, kPerMilleLimit);
        }
    }

    const BrakeNames& brakeNames_;
    MessageSink& messages_;
    std::vector<ClampedValue>* clamped_;
};

// The settings a file carries; everything else of the channel is the unit's or the window's.
void applyFileSettings(const Channel& loaded, Channel& c) {
    c.DeadZoneMin = loaded.DeadZoneMin;
    c.DeadZoneMax = loaded.DeadZoneMax;
    c.BrakeOutputLimit = loaded.BrakeOutputLimit;
    c.CalcType = loaded.CalcType;
    c.Exponent = loaded.Exponent;
    c.OnePointValue = loaded.OnePointValue;
    c.OnePointOffset = loaded.OnePointOffset;
    c.MultiPointArray = loaded.MultiPointArray;
}

int loadSettings(const QString& filename, Channel& clutch, Channel& brake, Channel& throttle,
                 const std::function<std::optional<LoadSelection>()>& askFilter, MessageSink& messages,
                 std::vector<ClampedValue>* clamped) {
    const XmlTree document = readDocument(filename);
    const Element root = document.root();
    // These three results show nothing here; SettingsFileCommands explains them to the user.
    if (root.name() != QLatin1String(kRoot)) {
        return LoadResult::NoConfigRoot;
    }
    // A missing version attribute throws Missing attribute rather than returning
    // UnsupportedVersion; the same holds for the model.
    const QString version = requireAttribute(root, kVersionAttribute);
    if (version != QLatin1String(kVersion10) && version != QLatin1String(kVersion11)) {
        return LoadResult::UnsupportedVersion;
    }
    if (requireAttribute(root, kModelAttribute) != QLatin1String(kModel)) {
        return LoadResult::OtherModel;
    }
    // Asked only after the root checks pass, so a file of another kind never opens the dialog.
    const std::optional<LoadSelection> selection = askFilter();
    if (!selection) {
        return LoadResult::Cancelled;
    }

    // Copies taken after the dialog, which lets the pump run, so they hold the latest values;
    // the channels change only once the whole file has been read.
    Channel loadedClutch = clutch;
    Channel loadedBrake = brake;
    Channel loadedThrottle = throttle;
    // A "1.0" file uses the older brake names ("Break", "MaxBreakForce", "BreakOutputLimit");
    // "1.1" uses the current ones.
    const ChannelLoader loader(version == QLatin1String(kVersion10) ? kBrakeNames10 : kBrakeNames11, messages,
                               clamped);
    const auto load = [&](const char* name, Channel& c, bool isBrake, const PedalSelection& s,
                          bool loadOutputLimit) {
        // A pedal none of whose settings are selected is not looked at: its element may be missing.
        if (s.loadStartDeadZone || s.loadEndDeadZone || s.loadCurve || loadOutputLimit) {
            loader.loadChannel(requireChild(root, name), c, isBrake, s, loadOutputLimit);
        }
    };
    load(kClutch, loadedClutch, false, selection->clutch, false);
    // The output limit is passed apart from the selection because only BrakeSelection has that
    // flag.
    load(loader.brakeElement(), loadedBrake, true, selection->brake, selection->brake.loadOutputLimit);
    load(kThrottle, loadedThrottle, false, selection->throttle, false);

    // Reached only when no pedal threw, so the three channels change together or not at all.
    applyFileSettings(loadedClutch, clutch);
    applyFileSettings(loadedBrake, brake);
    applyFileSettings(loadedThrottle, throttle);
    return LoadResult::Loaded;
}

}  // namespace

int loadKorvixSettings(const QString& filename, Channel& clutch, Channel& brake, Channel& throttle,
                       const std::function<std::optional<LoadSelection>()>& askFilter, MessageSink& messages,
                       std::vector<ClampedValue>* clamped) {
    // Only LoadError and bad_alloc are caught; any other exception passes to the caller.
    try {
        return loadSettings(filename, clutch, brake, throttle, askFilter, messages, clamped);
    } catch (const LoadError& error) {
        messages.showMessage(error.description());
        return LoadResult::Failed;
    } catch (const std::bad_alloc&) {
        // Outside bytes decide how much the load takes; running out must not end the program.
        messages.showMessage("Memory error: there is not enough memory to load " + quoted(filename) +
                             ". Nothing was loaded.");
        return LoadResult::Failed;
    }
}
