// The preferences file as another program, a hand edit or a damaged disk may leave it, read at
// start-up and taken into the hotkey table.
#include "adjustable_parameters.h"
#include "fuzz_support.h"
#include "preferences.h"
#include "reg_file_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemoryFile file(data, size);
    RegFileStore store(QString::fromStdString(file.path()));
    AdjustableParameters parameters;
    Preferences preferences(parameters, store);
    preferences.load();
    return 0;
}
