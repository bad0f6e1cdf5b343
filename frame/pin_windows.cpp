// kaldo.dll stays loaded once it has built a class: libtev keeps what the
// build pointed at (the class's tables, procedures and description), so a
// FreeLibrary that unloaded the DLL would leave the runtime answering the
// old class object over a new copy's empty tables. Pinned, the DLL stays
// until the process ends, as libkaldo.so does by -z nodelete.
#include <windows.h>

namespace kaldo {

void pinLibrary() {
    static LONG pinned;
    if (InterlockedExchange(&pinned, 1)) return;
    HMODULE self;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pinLibrary), &self);
}

}  // namespace kaldo
