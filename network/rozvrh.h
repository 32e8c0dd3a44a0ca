// The learning rate over a run: a cosine from the starting rate down to 0.
#pragma once

#include <cstddef>

// The rate of update `krok` (0, 1, ..., kroku - 1) of a run of `kroku`
// updates: zacatek * (1 + cos(pi * krok / kroku)) / 2, so the first update
// takes the whole rate and the rate nears 0 at the end. 0 from update
// kroku on; zacatek when the run has no updates.
double kosinovaRychlost(double zacatek, long long krok, long long kroku);

// Updates in an epoch of `prezentaci` pictures in batches of `davka` (the
// last batch may be short).
long long krokuZaEpochu(std::size_t prezentaci, int davka);
