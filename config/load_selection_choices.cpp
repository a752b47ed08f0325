/*
 * Maps "Group/Box text" names onto the fields of a LoadSelection through a ten-entry array of
 * names and pointers, built over whichever selection it is given. The same array gives the list of
 * names and, by case-insensitive lookup, the selection that a list of names stands for.
 */
#include "load_selection_choices.h"

#include <algorithm>
#include <array>

namespace {

struct NamedFlag {
    const char* name;
    bool* flag;
};

// The pointers point into `s`, so the array is good only while that selection lives; both callers
// build it over a local.
std::array<NamedFlag, 10> namedFlags(LoadSelection& s) {
    return {{{"Clutch/Startpoint deadzone", &s.clutch.loadStartDeadZone},
             {"Clutch/Endpoint deadzone", &s.clutch.loadEndDeadZone},
             {"Clutch/Adjusment", &s.clutch.loadCurve},
             {"Brake/Startpoint deadzone", &s.brake.loadStartDeadZone},
             {"Brake/Maximum Brake Force", &s.brake.loadEndDeadZone},
             {"Brake/Brake Output Limit", &s.brake.loadOutputLimit},
             {"Brake/Adjusment", &s.brake.loadCurve},
             {"Throttle/Startpoint deadzone", &s.throttle.loadStartDeadZone},
             {"Throttle/Endpoint deadzone", &s.throttle.loadEndDeadZone},
             {"Throttle/Adjusment", &s.throttle.loadCurve}}};
}

}  // namespace

QStringList loadSelectionChoiceNames() {
    // Only needed so namedFlags has fields to point at; its values are never read.
    LoadSelection selection;
    QStringList names;
    for (const NamedFlag& f : namedFlags(selection)) {
        names << QLatin1String(f.name);
    }
    return names;
}

std::optional<LoadSelection> loadSelectionFromChoices(const QStringList& names, QString& error) {
    LoadSelection selection;
    // An empty list takes every choice, matching LoadSelection's all-true defaults.
    if (names.isEmpty()) {
        return selection;
    }
    auto flags = namedFlags(selection);
    for (NamedFlag& f : flags) {
        *f.flag = false;
    }
    for (const QString& name : names) {
        const auto match = std::find_if(flags.begin(), flags.end(), [&](const NamedFlag& f) {
            // Blanks around the given name are trimmed for the match, but the error message below
            // quotes the name as given.
            return name.trimmed().compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0;
        });
        if (match == flags.end()) {
            error = QStringLiteral("Unknown load filter choice \"%1\"; the choices are: %2.")
                        .arg(name, loadSelectionChoiceNames().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        *match->flag = true;
    }
    return selection;
}
