#pragma once
// The compiled string lists: items[k] is item k of a list, null where none is given.
struct KrvStringListData {
    int count;
    const char* const* items;
};

extern const KrvStringListData kKrvStringListData[24];

// How many items list i has room for (its string ids first..last); 0 outside the 24 lists.
int KrvStringListCapacity(int list);
