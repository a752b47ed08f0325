/*
 * Holds the ready curve shapes and adds one context-menu action per shape to a widget; each action
 * writes its shape through the editors inside the caller's `asOneEdit`.
 */
#include "curve_presets.h"

#include <QAction>
#include <QWidget>
#include <array>
#include <optional>

namespace {

struct CurvePreset {
    const char* name;
    CALCTYPE kind;
    double exponent;                              // for an exponential preset
    std::optional<std::array<double, 9>> points;  // multi-point outputs in percent
};

// An exponent of 10 is a power of 2, and -10 a power of 0.5; the S-curve is a smoothstep,
// 3t² − 2t³, through the nine points.
const CurvePreset kPresets[] = {
    {"Linear", Linear, 0, std::nullopt},
    {"Progressive", Exponential, 10, std::nullopt},
    {"Degressive", Exponential, -10, std::nullopt},
    {"S-curve", MultiPoint, 0, std::array<double, 9>{2.8, 10.4, 21.6, 35.2, 50, 64.8, 78.4, 89.6, 97.2}},
};

void apply(const CurvePreset& preset, const CurveEditors& editors) {
    // `kinds` is indexed by the curve kind, so the preset's kind picks its radio button.
    editors.kinds[preset.kind]->setChecked(true);
    if (preset.kind == Exponential) {
        editors.exponent->setValue(preset.exponent);
    }
    if (preset.points) {
        // Each point is written by selecting index 1 to 9 and then setting its value, which moves
        // the index box; the player's selection is put back afterwards.
        const double selected = editors.multiPointIndex->value();
        for (size_t i = 0; i < preset.points->size(); ++i) {
            editors.multiPointIndex->setValue(double(i + 1));
            editors.multiPointValue->setValue((*preset.points)[i]);
        }
        editors.multiPointIndex->setValue(selected);
    }
}

}  // namespace

void addCurvePresets(QWidget* box, const CurveEditors& editors,
                     std::function<void(const std::function<void()>&)> asOneEdit) {
    for (const CurvePreset& preset : kPresets) {
        auto* action = new QAction(QString::fromLatin1(preset.name), box);
        // `preset` points into the static table, so it outlives the action; the editors are copied
        // into the lambda, and the inner call borrows that copy.
        QObject::connect(action, &QAction::triggered, box, [&preset, editors, asOneEdit] {
            asOneEdit([&preset, &editors] { apply(preset, editors); });
        });
        box->addAction(action);
    }
    box->setContextMenuPolicy(Qt::ActionsContextMenu);
}
