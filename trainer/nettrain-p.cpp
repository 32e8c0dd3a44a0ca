// nettrain-p: the learning rate after an epoch is its error times 0.01.
#include "trainer/Program.h"

int main() { return spustTrenera(PravidloUceni::Umerne); }
