/*
 * Stateless arithmetic that turns a run's update counts into a learning rate.
 */
#include "network/rozvrh.h"

#include <cmath>

double kosinovaRychlost(double zacatek, long long krok, long long kroku) {
    if (kroku <= 0) return zacatek;
    if (krok >= kroku) return 0.0;
    const double pi = 3.14159265358979323846;
    return zacatek * 0.5 * (1.0 + std::cos(pi * static_cast<double>(krok) / static_cast<double>(kroku)));
}

long long krokuZaEpochu(std::size_t prezentaci, int davka) {
    const long long d = davka < 1 ? 1 : davka;
    // Rounds up: 10 pictures by 4 give 13 / 4 = 3 updates, none give 0.
    return (static_cast<long long>(prezentaci) + d - 1) / d;
}
