// Reordering the children of one parent: by text, by the system's
// three-argument comparison, or by the control's six-argument one.
#include "TreeListState.h"

#include <QChar>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

char16_t FoldLower(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return char16_t(QChar(c).toLower().unicode());
}

// Case-insensitive order of two texts (characters folded to lower case).
int CompareTextNoCase(const std::u16string &a, const std::u16string &b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        if (a[k] == b[k])
            continue;
        const char16_t ca = FoldLower(a[k]), cb = FoldLower(b[k]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

using Compare = std::function<int(std::uint32_t a, std::uint32_t b)>;

// Iterative quicksort: middle element as pivot, the smaller part next and the
// larger one deferred, so the stack of ranges stays small. Every scan is
// bounded by the range, so a comparison that contradicts itself only gives
// a strange order, never a run past the ends.
void QuickSort(std::uint32_t *a, long long count, const Compare &cmp, TreeListState &st)
{
    struct Range {
        long long lo, hi;
    };
    std::vector<Range> stack;
    stack.push_back({0, count - 1});
    while (!stack.empty()) {
        Range r = stack.back();
        stack.pop_back();
        while (r.hi > r.lo) {
            if (st.destroyed || st.dying)
                return;
            const long long mid = r.lo + (r.hi - r.lo) / 2;
            std::swap(a[r.lo], a[mid]);
            const std::uint32_t pivot = a[r.lo];
            long long i = r.lo + 1, j = r.hi;
            for (;;) {
                while (i <= j && cmp(a[i], pivot) <= 0)
                    ++i;
                while (j >= i && cmp(a[j], pivot) >= 0)
                    --j;
                if (i >= j)
                    break;
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
            std::swap(a[r.lo], a[j]);
            const Range left{r.lo, j - 1}, right{j + 1, r.hi};
            if (left.hi - left.lo > right.hi - right.lo) {
                stack.push_back(left);
                r = right;
            } else {
                stack.push_back(right);
                r = left;
            }
        }
    }
}

struct SortJob {
    // Prepares the comparison for one list of children (the handles given).
    std::function<Compare(const std::uint32_t *, long long)> make;
};

// Orders a parent's children by the job's comparison, keeping equal items in
// their order, and their subtrees too when recurse; 0 when refused.
int SortChildren(TreeListState &st, std::uint64_t parentArg, bool recurse, bool inner, const SortJob &job)
{
    if (st.destroyed || st.dying)
        return 0;
    std::uint32_t parent = TL_Handle(parentArg);
    if (parent == TL_ROOT)
        parent = 0;
    else if (!TL_Node(st, parent))
        return 0;
    // Nested sorts from inside a comparison would relink a list the outer
    // sort is still ordering.
    if (st.busy)
        return 0;
    auto first = [&]() { return parent ? TL_Node(st, parent)->firstChild : st.firstRoot; };
    std::uint32_t h = first();
    if (!h)
        return 1;
    TreeListNode *only = TL_Node(st, h);
    if (!only->nextSibling) {
        if (only->firstChild)
            SortChildren(st, h, recurse, inner, job);
        return 1;
    }
    if (recurse) {
        for (std::uint32_t c = first(); c;) {
            TreeListNode *n = TL_Node(st, c);
            if (!n)
                break;
            if (n->firstChild)
                SortChildren(st, c, true, true, job);
            n = TL_Node(st, c);
            c = n ? n->nextSibling : 0;
        }
        if (st.destroyed || st.dying || (parent && !TL_Node(st, parent)))
            return 0;
    }

    long long count = 0;
    for (std::uint32_t c = first(); c; c = TL_Node(st, c)->nextSibling)
        ++count;
    // Positions in the child list are sorted; the first 128 need no allocation.
    std::array<std::uint32_t, 128> smallHandles{}, smallOrder{};
    std::vector<std::uint32_t> largeHandles, largeOrder;
    std::uint32_t *handles = smallHandles.data(), *order = smallOrder.data();
    if (count > (long long)smallHandles.size()) {
        largeHandles.resize(size_t(count));
        largeOrder.resize(size_t(count));
        handles = largeHandles.data();
        order = largeOrder.data();
    }
    {
        long long k = 0;
        for (std::uint32_t c = first(); c; c = TL_Node(st, c)->nextSibling, ++k) {
            handles[k] = c;
            order[k] = std::uint32_t(k);
        }
    }

    const Compare cmp = job.make(handles, count);
    st.busy = 1;
    QuickSort(order, count, cmp, st);
    st.busy = 0;
    if (st.destroyed || st.dying || (parent && !TL_Node(st, parent)))
        return 0;

    // Every child still exists: deletion is refused while `busy` is set.
    std::uint32_t *a = handles;
    std::vector<std::uint32_t> sorted(static_cast<size_t>(count));
    for (long long k = 0; k < count; ++k)
        sorted[size_t(k)] = handles[order[k]];
    for (long long k = 0; k < count; ++k)
        a[k] = sorted[size_t(k)];
    for (long long k = 0; k < count; ++k) {
        TreeListNode *n = TL_Node(st, a[k]);
        n->prevSibling = k ? a[k - 1] : 0;
        n->nextSibling = k + 1 < count ? a[k + 1] : 0;
    }
    if (parent) {
        TreeListNode *p = TL_Node(st, parent);
        p->firstChild = a[0];
        p->lastChild = a[count - 1];
    } else {
        st.firstRoot = a[0];
        st.lastRoot = a[count - 1];
    }
    if (!inner) {
        TreeListNode *p = TL_Node(st, parent);
        if (!parent || (p && p->row && (p->state & TVIS_EXPANDED)))
            RebuildRows(st, parent);
        if ((st.style & TVS_SHOWSELALWAYS) && TL_Node(st, st.caretItem))
            EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
    }
    return 1;
}

} // namespace

int TreeListSortByText(TreeListState &st, std::uint64_t parent, bool recurse)
{
    SortJob job;
    job.make = [&st](const std::uint32_t *a, long long count) -> Compare {
        // Own texts are compared as copies taken before the sort: a parent
        // that changes texts while it answers a text request cannot pull a
        // text from under a comparison. Texts the parent keeps are asked for
        // on each comparison, as their owner expects.
        auto texts = std::make_shared<std::vector<std::u16string>>(size_t(count));
        auto asked = std::make_shared<std::vector<std::uint32_t>>(size_t(count));
        for (long long k = 0; k < count; ++k) {
            TreeListNode *n = TL_Node(st, a[k]);
            if (n->callbacks & TLC_TEXT)
                (*asked)[size_t(k)] = a[k];
            else
                (*texts)[size_t(k)] = n->text;
        }
        return [&st, texts, asked](std::uint32_t x, std::uint32_t y) {
            std::u16string fetched[2];
            auto textOf = [&](std::uint32_t pos, int buffer) -> const std::u16string & {
                const std::uint32_t h = (*asked)[pos];
                if (!h)
                    return (*texts)[pos];
                const char16_t *t = u"";
                const int len = AskItemCallback(st, h, TVIF_TEXT, nullptr, buffer, &t);
                fetched[buffer].assign(t, size_t(len));
                return fetched[buffer];
            };
            // The pivot's text goes into the first callback buffer.
            const std::u16string &tx = textOf(x, 1);
            const std::u16string &ty = textOf(y, 0);
            return CompareTextNoCase(tx, ty);
        };
    };
    return SortChildren(st, parent, recurse, false, job);
}

int TreeListSortByCallback(TreeListState &st, const TVSORTCB *sort, bool recurse)
{
    if (!sort || !sort->lpfnCompare)
        return 0;
    const PFNTVCOMPARE fn = sort->lpfnCompare;
    const LPARAM value = sort->lParam;
    SortJob job;
    job.make = [&st, fn, value](const std::uint32_t *h, long long) -> Compare {
        return [&st, fn, value, h](std::uint32_t x, std::uint32_t y) {
            TreeListNode *a = TL_Node(st, h[x]), *b = TL_Node(st, h[y]);
            return (a && b) ? fn(a->param, b->param, value) : 0;
        };
    };
    return SortChildren(st, sort->hParent, recurse, false, job);
}

int TreeListSortEx(TreeListState &st, const TVSORTEX *sort, bool recurse)
{
    if (!sort || !sort->lpfnCompare)
        return 0;
    const PFNTVCOMPAREEX fn = sort->lpfnCompare;
    const LPARAM value = sort->lParam;
    SortJob job;
    job.make = [&st, fn, value](const std::uint32_t *h, long long) -> Compare {
        return [&st, fn, value, h](std::uint32_t x, std::uint32_t y) {
            TreeListNode *a = TL_Node(st, h[x]), *b = TL_Node(st, h[y]);
            return (a && b) ? fn(st.hwnd, h[x], h[y], a->param, b->param, value) : 0;
        };
    };
    return SortChildren(st, sort->hParent, recurse, false, job);
}
