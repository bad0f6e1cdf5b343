/* The GLib peer of a call through a method entry: a GObject class with one
   virtual method, called through its public function, which checks the
   instance's type and calls through the class structure. */
#pragma once
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
void *bench_gobj_new(int32_t value);
void bench_gobj_free(void *obj);
int32_t bench_gobj_get(void *obj);
#ifdef __cplusplus
}
#endif
