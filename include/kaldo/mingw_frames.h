/*
 * mingw_frames.h -- the unwind tables of a 32-bit MinGW C++ client that
 * links its own libgcc (-static, -static-libgcc). Included by tev.h.
 *
 * i686 MinGW unwinds by DWARF tables, and each copy of libgcc keeps its own
 * registry of the modules' tables. tev.dll and kaldo.dll link the shared
 * libgcc (libgcc_s_dw2-1.dll), so their tables, and those of every module
 * loaded with them (a module registers with the shared copy when it is
 * there), are in the shared registry, which their cleanups' resume call
 * uses. A client with a libgcc of its own throws through its own copy,
 * whose registry would then hold nothing: not its own tables, not the
 * DLLs'. At load this hands its copy the tables of the client's module,
 * of tev.dll and of kaldo.dll (found through the shared registry), once
 * each, and lets the shared copy set up the register table that the DLLs'
 * personality routine uses on the client's unwinding. A client with the
 * shared libgcc finds all of them already and nothing is done.
 *
 * Only C++ clients are concerned (a C client does not throw). A client
 * that loads kaldo.dll itself (LoadLibrary) after its start links the
 * shared libgcc.
 */
#ifndef KALDO_MINGW_FRAMES_H
#define KALDO_MINGW_FRAMES_H

#if defined(__cplusplus) && defined(__MINGW32__) && defined(__i386__) && !defined(KALDO_MINGW_DLL_BUILD)

/* The module's own unwinder, and KERNEL32's calls, under names of their
   own so that no declaration of the client's can clash. */
struct kaldoFdeBases {
    void *tbase, *dbase, *func;
};
extern "C" const void *kaldoOwnFindFde(void *pc, kaldoFdeBases *bases) __asm__("__Unwind_Find_FDE");
extern "C" void kaldoOwnRegisterFrames(const void *tables, void *object) __asm__("___register_frame_info");
extern "C" void *__stdcall kaldoModuleNamed(const char *name) __asm__("_GetModuleHandleA@4");
extern "C" void *__stdcall kaldoProcNamed(void *module, const char *name) __asm__("_GetProcAddress@8");
extern "C" int __stdcall kaldoModuleOf(unsigned long flags, const void *address,
                                       void **module) __asm__("_GetModuleHandleExA@12");

namespace kaldo {
namespace mingw {

using FindFde = const void *(*)(void *, kaldoFdeBases *);

/* The start of module's image section that holds address: a module's
   .eh_frame section is its tables, from its start to crtend's end mark. */
inline const unsigned char *sectionHolding(const void *module, const void *address)
{
    const unsigned char *base = static_cast<const unsigned char *>(module);
    const unsigned char *nt = base + *reinterpret_cast<const int32_t *>(base + 0x3c);
    unsigned sections = *reinterpret_cast<const uint16_t *>(nt + 6);
    const unsigned char *header = nt + 24 + *reinterpret_cast<const uint16_t *>(nt + 20);
    for (unsigned i = 0; i < sections; ++i, header += 40) {
        const unsigned char *start = base + *reinterpret_cast<const uint32_t *>(header + 12);
        uint32_t size = *reinterpret_cast<const uint32_t *>(header + 8);
        const unsigned char *p = static_cast<const unsigned char *>(address);
        if (p >= start && p < start + size) return start;
    }
    return nullptr;
}

/* Hands the own unwinder the tables of the module holding code, where it
   does not find them and the shared one does. */
inline void handTables(const void *code, FindFde sharedFind)
{
    static void *objects[4][16];  // libgcc's registration records, kept for the process
    static int used;
    kaldoFdeBases bases;
    if (!code || kaldoOwnFindFde(const_cast<void *>(code), &bases) || used == 4) return;
    const void *fde = sharedFind(const_cast<void *>(code), &bases);
    void *module = nullptr;
    if (!fde || !kaldoModuleOf(6 /* FROM_ADDRESS | UNCHANGED_REFCOUNT */, code, &module)) return;
    if (const unsigned char *tables = sectionHolding(module, fde)) kaldoOwnRegisterFrames(tables, objects[used++]);
}

inline int stopAtOnce(void *, void *) { return 5; /* _URC_END_OF_STACK */ }

inline void handFrames()
{
    void *shared = kaldoModuleNamed("libgcc_s_dw2-1.dll");
    if (!shared) return;
    FindFde sharedFind = reinterpret_cast<FindFde>(kaldoProcNamed(shared, "_Unwind_Find_FDE"));
    auto backtrace =
        reinterpret_cast<int (*)(int (*)(void *, void *), void *)>(kaldoProcNamed(shared, "_Unwind_Backtrace"));
    kaldoFdeBases bases;
    if (!sharedFind || !backtrace || kaldoOwnFindFde(reinterpret_cast<void *>(&handFrames), &bases)) return;
    backtrace(stopAtOnce, nullptr);  // the shared copy's first unwind sets up its register table
    handTables(reinterpret_cast<const void *>(&handFrames), sharedFind);
    if (void *tev = kaldoModuleNamed("tev.dll")) handTables(kaldoProcNamed(tev, "tevBuildClass"), sharedFind);
    if (void *kaldo = kaldoModuleNamed("kaldo.dll")) handTables(kaldoProcNamed(kaldo, "ListNewClass"), sharedFind);
}

}  // namespace mingw
}  // namespace kaldo

/* Once per translation unit that includes tev.h; after the first, each
   module's tables are found and nothing is done. */
__attribute__((constructor, used)) static void kaldoHandFrames() { kaldo::mingw::handFrames(); }

#endif

#endif /* KALDO_MINGW_FRAMES_H */
