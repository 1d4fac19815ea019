// Forms documents are outside input (a user's ".ifm" file): any bytes must be read into forms or
// refused with a code, without a crash, a leak or a hang, in both reading modes.
#include "DataLib.h"
#include "FormsParser.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's diagnostics go to standard output; libFuzzer reports on standard error.
    return std::freopen("/dev/null", "w", stdout) ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    DLBuffer document(static_cast<int>(size), data);
    DataLib lib;
    DLString name;
    FormsParser(&lib).readLanguageName(&document, &name);
    FormsParser(&lib).parseForms(&document);
    // Whatever was added must be a consistent set of forms.
    for (int i = 0; i < lib.getFormCount(); ++i) {
        const Form* form = lib.getFormAt(i);
        for (int f = 0; f < form->getFieldCount(); ++f)
            form->getFieldAt(f)->getPredefinedValues();
    }
    return 0;
}
