/* A plugin with a class of its own: CrCountingList, a List whose
   seqAddLast counts its calls in the plugin's data, then does List's. The
   host loads it, uses the class, unloads it and loads it again
   (class_host.c). */
#include <kaldo/list.h>

#ifdef _WIN32
#define MODULE_API __declspec(dllexport)
#else
#define MODULE_API
#endif

static tevWord countingData[1], countingCData[2];
static long adds;

static tevWord countingAdd(tevWord self, tevWord obj, tevWord a2, tevWord a3) {
    ++adds;
    return tevResolveParent(countingCData[0], 1, ListClassData[2])(self, obj, a2, a3);
}

static const tevOverrideDescription overrides[] = {{"List::seqAddLast", countingAdd}};
/* clang-format off */
static const tevClassDescription description = {
    4, "CrCountingList", "List", 1, 0, 0, 0, 0, countingData, countingCData, 0, 0, 1, overrides};
/* clang-format on */

/* The class (built on the first call), or 0. */
MODULE_API tevWord moduleClass(void) {
    ListNewClass(2, 1);
    return tevBuildClass(1, &description, 1, 0);
}
/* The calls of seqAddLast the class has counted. */
MODULE_API long moduleAdds(void) { return adds; }
