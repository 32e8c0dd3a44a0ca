/* The evaluator a user would write in plain C, the control of
 * bench/eval_info_velka.sh: reads an export's four arrays, then the set a
 * line at a time (fgets), checks and decodes each line, runs the forward
 * pass in double and counts the pictures whose one output at or above 0.5
 * is their digit (line i shows the digit i mod 10).
 *   eval_reference EXPORT SET */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { VSTUPU = 88, SKRYTYCH = 14, VYSTUPU = 10 };

static double w1[VSTUPU][SKRYTYCH], w2[SKRYTYCH][VYSTUPU], b1[SKRYTYCH], b2[VYSTUPU];

/* The n numbers of the array after the next '=' at *p. */
static int cti(char** p, double* kam, int n) {
    char* s = strchr(*p, '=');
    if (!s) return 0;
    ++s;
    for (int i = 0; i < n; ++i) {
        while (*s && strchr("{},; \t\r\n", *s)) ++s;
        char* konec;
        kam[i] = strtod(s, &konec);
        if (konec == s) return 0;
        s = konec;
    }
    *p = s;
    return 1;
}

static double orez(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: eval_reference EXPORT SET\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) return perror(argv[1]), 2;
    static char text[1 << 20];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    char* p = text;
    if (!cti(&p, &w1[0][0], VSTUPU * SKRYTYCH) || !cti(&p, &w2[0][0], SKRYTYCH * VYSTUPU) || !cti(&p, b1, SKRYTYCH) ||
        !cti(&p, b2, VYSTUPU)) {
        fprintf(stderr, "%s: not an export\n", argv[1]);
        return 2;
    }
    FILE* s = fopen(argv[2], "rb");
    if (!s) return perror(argv[2]), 2;
    static char radek[65536];
    long radku = 0, spatnych = 0, spravne = 0;
    while (fgets(radek, sizeof radek, s)) {
        size_t d = strcspn(radek, "\r\n");
        radek[d] = 0;
        if (d == 0) continue;
        const long i = radku++;
        if (d < VSTUPU || strspn(radek, "0123456789") < VSTUPU) {
            ++spatnych;
            continue;
        }
        double x[VSTUPU], h[SKRYTYCH];
        for (int j = 0; j < VSTUPU; ++j) x[j] = radek[j] - '0';
        for (int k = 0; k < SKRYTYCH; ++k) {
            double a = 0;
            for (int j = 0; j < VSTUPU; ++j) a += w1[j][k] * x[j];
            h[k] = orez((a + b1[k]) * 0.0625);
        }
        int odpoved = -1, kolik = 0;
        for (int o = 0; o < VYSTUPU; ++o) {
            double a = 0;
            for (int k = 0; k < SKRYTYCH; ++k) a += w2[k][o] * h[k];
            if (orez((a + b2[o]) * 0.0625) >= 0.5) odpoved = 9 - o, ++kolik;
        }
        spravne += kolik == 1 && odpoved == i % 10;
    }
    fclose(s);
    printf("%ld pictures, %ld right, %ld bad lines\n", radku - spatnych, spravne, spatnych);
    return 0;
}
