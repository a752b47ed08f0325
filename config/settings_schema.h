#pragma once

// Names, texts and ranges of the settings file, shared by its writer and its reader.
namespace SettingsSchema {

inline constexpr char kRoot[] = "QuorvaneConfig";
inline constexpr char kVersionAttribute[] = "version";
inline constexpr char kModelAttribute[] = "model";
inline constexpr char kVersion10[] = "1.0";
inline constexpr char kVersion11[] = "1.1";
inline constexpr char kModel[] = "korvix";

inline constexpr char kClutch[] = "Clutch";
inline constexpr char kThrottle[] = "Throttle";

inline constexpr char kDeadZoneMin[] = "DeadZoneMin";
inline constexpr char kDeadZoneMax[] = "DeadZoneMax";
inline constexpr char kCalcType[] = "CalcType";
inline constexpr char kExpValue[] = "ExpValue";
inline constexpr char kOnePointOffset[] = "OnePointOffset";
inline constexpr char kOnePointValue[] = "OnePointValue";
inline constexpr char kValues[] = "Values";
inline constexpr char kValue[] = "Value";

// The brake's element names, the only ones that differ between the two versions.
struct BrakeNames {
    const char* channel;
    const char* maxForce;
    const char* outputLimit;
};
inline constexpr BrakeNames kBrakeNames10{"Break", "MaxBreakForce", "BreakOutputLimit"};
inline constexpr BrakeNames kBrakeNames11{"Brake", "MaxBrakeForce", "BrakeOutputLimit"};

inline constexpr char kCommentDeadZone[] = "Range 0 to 10000 (100.0)";
inline constexpr char kCommentMaxBrakeForce[] = "Range 0 (100.0) to 10000 (0.0)";
inline constexpr char kCommentPerMille[] = "Range 0 to 1000 (100.0)";
inline constexpr char kCommentCalcType[] = "Type: 0 - Linear, 1 - Exponentinal, 2 - Onepoint, 3 - Multipoint";
inline constexpr char kCommentExponent[] = "Range -32000 (-32.0) to 32000 (32.0)";
inline constexpr char kCommentOnePoint[] = "Range -490 (-49.0) to 490 (49.0)";

// The file holds the one-point values relative to the centre, as it holds the exponent
// relative to kExponentZero.
inline constexpr int kOnePointCentre = 500;

inline constexpr int kDeadZoneLimit = 10000;
inline constexpr int kPerMilleLimit = 1000;
inline constexpr int kExponentLimit = 32000;
inline constexpr int kOnePointLimit = 490;
inline constexpr int kMultiPointCount = 9;

}  // namespace SettingsSchema
