// A C++ client of the installed tree: files three words in a CharDictionary
// and walks a List of their members; exits 0 when every answer is right.
#include <kaldo/dictchar.h>
#include <kaldo/iterator.h>
#include <kaldo/list.h>

#include <cstdio>

int main() {
    tevWord list = TEVClass_tevNew(ListNewClass(2, 1));
    tevWord dict = TEVClass_tevNew(CharDictionaryNewClass(2, 1));
    const char *words[] = {"alpha", "beta", "gamma"};
    for (const char *w : words) {
        tevWord member = TEVClass_tevNew(ListNewClass(2, 1));
        List_seqAddLast(list, member);
        CharDictionary_charDictAdd(dict, w, member);
    }
    int found = 0;
    tevWord it = TEVClass_tevNew(IteratorNewClass(2, 1));
    Iterator_associate(it, list);
    for (tevWord m = Iterator_next(it); m; m = Iterator_next(it))
        found += CharDictionary_charDictFind(dict, words[found]) == m;
    TEVObject_tevFree(it);
    while (tevWord m = List_seqRemoveFirst(list)) TEVObject_tevFree(m);
    TEVObject_tevFree(list);
    TEVObject_tevFree(dict);
    std::printf("%d of 3 found in order\n", found);
    return found == 3 ? 0 : 1;
}
