/* See gobj_peer.h. In C, as GLib's own classes are written. */
#include "gobj_peer.h"

#include <glib-object.h>

G_DECLARE_DERIVABLE_TYPE(BenchGObj, bench_gobj, BENCH, GOBJ, GObject)

struct _BenchGObjClass {
    /* Must stay first: GObject treats a pointer to this structure as a GObjectClass. */
    GObjectClass parent_class;
    int32_t (*get)(BenchGObj *self);
};

typedef struct {
    int32_t value;
} BenchGObjPrivate;

G_DEFINE_TYPE_WITH_PRIVATE(BenchGObj, bench_gobj, G_TYPE_OBJECT)

static int32_t bench_gobj_real_get(BenchGObj *self) {
    BenchGObjPrivate *p = bench_gobj_get_instance_private(self);
    return p->value;
}

/* Fills the slot when the class is initialised; bench_gobj_get calls through it without a null
   check. */
static void bench_gobj_class_init(BenchGObjClass *klass) { klass->get = bench_gobj_real_get; }
static void bench_gobj_init(BenchGObj *self) { (void)self; }

void *bench_gobj_new(int32_t value) {
    BenchGObj *o = g_object_new(bench_gobj_get_type(), NULL);
    ((BenchGObjPrivate *)bench_gobj_get_instance_private(o))->value = value;
    return o;
}
/* Drops the one reference that bench_gobj_new gave the caller, which destroys the object. */
void bench_gobj_free(void *obj) { g_object_unref(obj); }

int32_t bench_gobj_get(void *obj) {
    /* An object of another type logs a critical warning and yields 0. */
    g_return_val_if_fail(BENCH_IS_GOBJ(obj), 0);
    return BENCH_GOBJ_GET_CLASS(obj)->get(obj);
}
