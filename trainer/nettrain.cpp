// nettrain: the learning rate after an epoch is the whole part of its error
// times 0.01.
#include "trainer/Program.h"

int main() { return spustTrenera(PravidloUceni::CelaCast); }
