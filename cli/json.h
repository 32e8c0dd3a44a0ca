// The little JSON the command line prints for scripts.
#pragma once

#include <string>
#include <vector>

// A JSON string: quotes, backslashes and control characters escaped; bytes
// that are not UTF-8 become U+FFFD, so the output stays valid JSON.
std::string jsonText(const std::string& s);
// The shortest number that reads back as the same float / double.
std::string jsonCislo(float x);
std::string jsonCislo(double x);

// JSON written in order: objects and arrays opened and closed, each member
// or element put where it goes, separators and nesting kept here. Writes
// {"a": 1, "b": [2, 3]}.
class JsonZapis {
public:
    JsonZapis& objekt();
    JsonZapis& pole();
    JsonZapis& konec();  // of the object or array opened last
    // The next member's name; its value follows.
    JsonZapis& klic(const char* nazev);
    JsonZapis& cislo(long long x);
    JsonZapis& cislo(double x);
    JsonZapis& cislo(float x);
    JsonZapis& text(const std::string& s);
    JsonZapis& pravda(bool b);
    JsonZapis& nic();
    JsonZapis& cisla(const std::vector<int>& c);  // an array of them
    // A member: klic(nazev) and its value.
    JsonZapis& clen(const char* nazev, long long x) { return klic(nazev).cislo(x); }
    JsonZapis& clen(const char* nazev, int x) { return klic(nazev).cislo(static_cast<long long>(x)); }
    JsonZapis& clen(const char* nazev, double x) { return klic(nazev).cislo(x); }
    JsonZapis& clen(const char* nazev, float x) { return klic(nazev).cislo(x); }
    JsonZapis& clen(const char* nazev, const std::string& s) { return klic(nazev).text(s); }
    JsonZapis& clen(const char* nazev, const std::vector<int>& c) { return klic(nazev).cisla(c); }
    const std::string& vysledek() const { return s_; }

private:
    void hodnota();  // the separator before a value

    struct Otevrene {
        char zaver;
        bool prazdne;
    };
    std::string s_;
    std::vector<Otevrene> otevrene_;
    bool poKlici_ = false;
};
