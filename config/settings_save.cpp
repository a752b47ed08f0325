/*
 * Writes the three channels as a version "1.1" XML document, each pedal's element holding comments
 * with ranges, the dead zones and the curve kind. Only the parameters of the channel's own curve
 * kind follow. The same writer fills either a byte array in memory or a QSaveFile that replaces
 * the target only on commit. Curve parameters are written with the offsets the reader adds taken
 * away again.
 */
#include <QBuffer>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include "settings_file.h"
#include "settings_schema.h"

using namespace SettingsSchema;

namespace {

void writeValueElements(QXmlStreamWriter& xml, const char* name, int value) {
    xml.writeTextElement(QString::fromLatin1(name), QString::number(value));
}

// The parameters of the channel's own curve kind only; the others stay out of the file.
void writeValueElements(QXmlStreamWriter& xml, const Channel& c) {
    // Linear and any other kind write no parameter elements, so a file written this way loads no
    // parameters for such a channel.
    switch (c.CalcType) {
        case Exponential:
            xml.writeComment(kCommentExponent);
            // Undoes the reader's offset, so a saved exponent reads back to the same channel
            // value.
            writeValueElements(xml, kExpValue, c.Exponent - kExponentZero);
            break;
        case OnePoint:
            xml.writeComment(kCommentOnePoint);
            writeValueElements(xml, kOnePointOffset, c.OnePointOffset - kOnePointCentre);
            xml.writeComment(kCommentOnePoint);
            writeValueElements(xml, kOnePointValue, c.OnePointValue - kOnePointCentre);
            break;
        case MultiPoint:
            xml.writeComment(kCommentPerMille);
            xml.writeStartElement(kValues);
            // Every entry of MultiPointArray is written; the reader refuses the file unless there
            // are exactly nine.
            for (int value : c.MultiPointArray) {
                writeValueElements(xml, kValue, value);
            }
            xml.writeEndElement();
            break;
        default:
            break;
    }
}

// Values are written as they are; the reader clamps them on the way back.
void writeChannelElement(QXmlStreamWriter& xml, const Channel& c, const char* name) {
    // The brake is told apart by comparing against the 1.1 channel name, which is the only brake
    // name writeDocument passes.
    const bool isBrake = qstrcmp(name, kBrakeNames11.channel) == 0;
    xml.writeStartElement(QString::fromLatin1(name));
    xml.writeComment(kCommentDeadZone);
    writeValueElements(xml, kDeadZoneMin, c.DeadZoneMin);
    if (isBrake) {
        xml.writeComment(kCommentMaxBrakeForce);
        // The maximum brake force is stored in DeadZoneMax, as the reader loads it.
        writeValueElements(xml, kBrakeNames11.maxForce, c.DeadZoneMax);
        xml.writeComment(kCommentPerMille);
        writeValueElements(xml, kBrakeNames11.outputLimit, c.BrakeOutputLimit);
    } else {
        xml.writeComment(kCommentDeadZone);
        writeValueElements(xml, kDeadZoneMax, c.DeadZoneMax);
    }
    xml.writeComment(kCommentCalcType);
    // The kind is written as its integer value, which the reader clamps between Linear and
    // MultiPoint.
    writeValueElements(xml, kCalcType, c.CalcType);
    writeValueElements(xml, c);
    xml.writeEndElement();
}

void writeDocument(QXmlStreamWriter& xml, const Channel& clutch, const Channel& brake,
                   const Channel& throttle) {
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeAttribute(kVersionAttribute, kVersion11);
    xml.writeAttribute(kModelAttribute, kModel);
    writeChannelElement(xml, clutch, kClutch);
    writeChannelElement(xml, brake, kBrakeNames11.channel);
    writeChannelElement(xml, throttle, kThrottle);
    xml.writeEndDocument();
}

void showError(MessageSink& messages, const char* prefix, const QSaveFile& file) {
    messages.showMessage(prefix + file.errorString().toStdString());
}

}  // namespace

QByteArray korvixSettingsBytes(const Channel& clutch, const Channel& brake, const Channel& throttle) {
    // The buffer writes straight into `bytes`; no write error is checked, as a memory buffer is
    // the only device here.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    writeDocument(xml, clutch, brake, throttle);
    return bytes;
}

bool saveKorvixSettings(const QString& filename, const Channel& clutch, const Channel& brake,
                        const Channel& throttle, MessageSink& messages) {
    // The new content goes to a temporary file beside the old one and replaces it only when
    // complete, so a failed save never costs the user the settings already on disk.
    if (filename.isEmpty()) {
        messages.showMessage("XML error: No file name given");
        return false;
    }
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(messages, "XML error: ", file);
        return false;
    }
    QXmlStreamWriter xml(&file);
    writeDocument(xml, clutch, brake, throttle);
    // hasError reports a failed write to the device as well as writer errors.
    if (xml.hasError()) {  // the unfinished temporary file is dropped with `file`
        showError(messages, "XML save error: ", file);
        return false;
    }
    // commit puts the finished temporary file in place of the target; if it fails, the old file
    // stays.
    if (!file.commit()) {
        showError(messages, "XML error: ", file);
        return false;
    }
    return true;
}
