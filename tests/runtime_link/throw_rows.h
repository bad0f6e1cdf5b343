/* The rows of throw_rows.cpp: kaldoThrowRow(row, live) runs one ("apply",
   "sorted", "build") and answers 0 when it passed; live counts the blocks
   of the counting allocator the caller installed. */
#ifndef KALDO_THROW_ROWS_H
#define KALDO_THROW_ROWS_H

#if defined(_WIN32) || !defined(KALDO_ROWS_MODULE)
#define KALDO_ROWS_EXPORT
#else
#define KALDO_ROWS_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif
int kaldoThrowRow(const char *row, long (*live)(void));
#ifdef __cplusplus
}
#endif

#endif
