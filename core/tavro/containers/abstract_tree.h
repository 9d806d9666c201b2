// A tree whose nodes are the elements of a TStaticArray, linked by 1-based
// index (first child, next sibling), so a grown block needs no fix-up.
// Index 0xFFFFFFFF names the root, a record outside the array of which only
// the links are used. Node types carry `FirstChild` and `NextSibling`.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/tavro/containers/static_array.h"

namespace TAVRO::System::SpecialMemoryStructures {

template <class T>
class TAbstractTree : public TStaticArray {
public:
    static constexpr uint32_t kRoot = 0xFFFFFFFFu;
    using Callback = bool (*)(void* context, uint32_t index, T* node, uint32_t arg);

    TAbstractTree() { std::memset(&Root, 0, sizeof(Root)); }

    // Appends a copy of `node` as the last child of `parent` and returns its
    // index; 0 when the parent names no node or the append fails.
    uint32_t AddChild(uint32_t parent, const T* node);
    // Calls `callback` for each child of `parent` in order until it returns
    // false. False only when the parent has no child.
    bool EnumChildren(uint32_t parent, Callback callback, void* context, uint32_t arg);
    // The root for kRoot, the node at a stored index, else nullptr.
    T* Node(uint32_t index) { return index == kRoot ? &Root : static_cast<T*>(At(index)); }

    bool Reset(uint32_t capacity, uint32_t growthStep) {
        ForgetLinks();
        return TStaticArray::Reset(capacity, sizeof(T), growthStep);
    }
    // The array's form; nodes have one size, so any other element size is refused.
    bool Reset(uint32_t capacity, uint32_t elementSize, uint32_t growthStep) {
        if (elementSize != sizeof(T)) return false;
        return Reset(capacity, growthStep);
    }
    void Release() {
        ForgetLinks();
        TStaticArray::Release();
    }

    T Root;

private:
    void ForgetLinks() {
        Root.FirstChild = 0;
        Root.NextSibling = 0;
        lastChild_.clear();
    }
    bool Names(uint32_t index, uint32_t count) const { return index != 0 && index <= count; }
    uint32_t FindLastChild(uint32_t parent, uint32_t first, uint32_t count);
    void RememberLastChild(uint32_t parent, uint32_t child);

    // Last child per parent (slot 0 the root, slot i node i), so that an
    // append does not walk the whole sibling chain. Not stored; checked
    // before use and rebuilt by a walk when the block was changed behind
    // the tree's back.
    std::vector<uint32_t> lastChild_;
    const uint8_t* knownData_ = nullptr;
    uint32_t knownCount_ = 0;
};

template <class T>
uint32_t TAbstractTree<T>::FindLastChild(uint32_t parent, uint32_t first, uint32_t count) {
    const uint32_t slot = parent == kRoot ? 0 : parent;
    if (slot < lastChild_.size()) {
        const uint32_t cached = lastChild_[slot];
        if (Names(cached, count) && Node(cached)->NextSibling == 0) return cached;
    }
    // The walk is bounded by the count, so a damaged chain cannot loop.
    uint32_t tail = first;
    for (uint32_t steps = 0; steps < count; ++steps) {
        const uint32_t next = Node(tail)->NextSibling;
        if (!Names(next, count)) break;
        tail = next;
    }
    return tail;
}

template <class T>
void TAbstractTree<T>::RememberLastChild(uint32_t parent, uint32_t child) {
    const uint32_t slot = parent == kRoot ? 0 : parent;
    try {
        if (lastChild_.size() <= Count)
            lastChild_.resize(static_cast<size_t>(Count) + 1 + Count / 2);
        lastChild_[slot] = child;
    } catch (const std::bad_alloc&) {
        lastChild_.clear();  // appends fall back to walking the chain
    }
}

template <class T>
uint32_t TAbstractTree<T>::AddChild(uint32_t parent, const T* node) {
    if (node == nullptr) return 0;
    if (Data != knownData_ || Count < knownCount_) lastChild_.clear();
    const uint32_t before = Count;
    if (parent != kRoot && !Names(parent, before)) return 0;
    const T copy = *node;  // the node may lie in the block that the append moves
    const uint32_t index = Append(&copy);
    if (index == 0) return 0;
    T* added = Node(index);
    added->FirstChild = 0;
    added->NextSibling = 0;
    T* p = Node(parent);
    if (!Names(p->FirstChild, before)) {
        p->FirstChild = index;
    } else {
        Node(FindLastChild(parent, p->FirstChild, before))->NextSibling = index;
    }
    RememberLastChild(parent, index);
    knownData_ = Data;
    knownCount_ = Count;
    return index;
}

template <class T>
bool TAbstractTree<T>::EnumChildren(uint32_t parent, Callback callback, void* context,
                                    uint32_t arg) {
    T* p = Node(parent);
    if (p == nullptr || !Names(p->FirstChild, Count) || callback == nullptr) return false;
    uint32_t index = p->FirstChild;
    // Each node is visited at most once per stored node: a damaged chain ends.
    for (uint32_t steps = 0; steps <= Count && Names(index, Count); ++steps) {
        // Looked up afresh: the callback may append and move the block.
        if (!callback(context, index, Node(index), arg)) break;
        index = Node(index)->NextSibling;
    }
    return true;
}

}  // namespace TAVRO::System::SpecialMemoryStructures

using TAVRO::System::SpecialMemoryStructures::TAbstractTree;
