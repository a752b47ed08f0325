#pragma once

struct MainFormUi;

// Tooltips that say what each control changes and in which unit, with how a settings file
// stores the value where the file's number differs from the one shown.
void describeControls(MainFormUi& ui);
