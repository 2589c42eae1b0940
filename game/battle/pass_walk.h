#pragma once

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace game {

// The pass walk shared by the target search and its planned copy, which must
// give the same answers. Candidates come sorted by the pass at which they
// become eligible, list order kept within a pass; each has `pass`, `index`
// (its place in the list) and `d` (its distance). An entry visited while
// eligible and not taken is never taken later (the best only shrinks), so
// each is visited at the pass it becomes eligible, plus the entries a break
// left unvisited, in the next pass. `take` sees every candidate nearer than
// the best so far and returns true to end the pass there (a melee searcher
// meeting a dragon). `open` and `merged` are scratch.
template <class Cand, class Take>
void WalkPasses(const std::vector<Cand>& byPass, int passes, std::vector<Cand>& open,
                std::vector<Cand>& merged, Take&& take) {
    float best = std::numeric_limits<float>::infinity();
    // Visits a run in list order; at a break keeps what is left of the run
    // for the next pass and returns true.
    auto visit = [&](const Cand* first, const Cand* last) {
        for (const Cand* c = first; c != last; ++c) {
            if (!(c->d < best)) continue;
            best = c->d;
            if (take(*c)) {
                open.assign(c + 1, last);
                return true;
            }
        }
        open.clear();
        return false;
    };
    open.clear();
    size_t next = 0;  // first candidate not yet eligible
    int lastPass = -1;
    bool broke = false;  // the last pass run ended at a break
    for (;;) {
        // Passes in between accept nothing: everything eligible there was visited.
        int pass;
        if (broke)
            pass = lastPass + 1;
        else if (next < byPass.size())
            pass = byPass[next].pass;
        else
            break;
        if (pass > passes) break;
        const size_t fresh = next;
        while (next < byPass.size() && byPass[next].pass == pass) ++next;
        lastPass = pass;
        const Cand* freshFirst = byPass.data() + fresh;
        const Cand* freshLast = byPass.data() + next;
        if (open.empty()) {
            broke = visit(freshFirst, freshLast);
        } else {
            // This pass visits, in list order, what a break left unvisited and
            // what became eligible now (both runs are already in list order).
            merged.clear();
            std::merge(open.begin(), open.end(), freshFirst, freshLast, std::back_inserter(merged),
                       [](const Cand& a, const Cand& b) { return a.index < b.index; });
            broke = visit(merged.data(), merged.data() + merged.size());
        }
        if (!broke && next >= byPass.size()) break;
    }
}

}  // namespace game
