// Dhrystone 1.1: the procedures and functions the measurement loop calls from its second file.
#include <cstring>

#include "workloads/cpu/dhrystone.h"

namespace dhrystone {

// Supplies the benchmark's leaf work: mapping one enumeration to another, small sums, array
// stores, and character and string comparisons. Results go back through out-pointers, return
// values or the array arguments. Proc8 also sets IntGlob, which Proc6 here and Proc2 and Proc3 in
// the other file read.
void Proc6(Enumeration EnumParIn, Enumeration* EnumParOut) {
    *EnumParOut = EnumParIn;
    if (!Func3(EnumParIn))
        *EnumParOut = Ident4;
    switch (EnumParIn) {
    case Ident1:
        *EnumParOut = Ident1;
        break;
    case Ident2:
        *EnumParOut = IntGlob > 100 ? Ident1 : Ident4;
        break;
    case Ident3:
        *EnumParOut = Ident2;
        break;
    case Ident4:
        break;
    case Ident5:
        *EnumParOut = Ident3;
        break;
    }
}

// The inputs are taken by value, so IntParOut may point to the variable that supplied one of them,
// as in Proc1.
void Proc7(OneToFifty IntParI1, OneToFifty IntParI2, OneToFifty* IntParOut) {
    OneToFifty IntLoc = IntParI1 + 2;
    *IntParOut = IntParI2 + IntLoc;
}

// IntParI1 must lie between -4 and 15 to keep every index inside the arrays. The loop passes 3, so
// IntLoc is 8 and the highest index used is 38.
void Proc8(Array1Dim Array1Par, Array2Dim Array2Par, OneToFifty IntParI1, OneToFifty IntParI2) {
    OneToFifty IntLoc = IntParI1 + 5;
    Array1Par[IntLoc] = IntParI2;
    Array1Par[IntLoc + 1] = Array1Par[IntLoc];
    Array1Par[IntLoc + 30] = IntLoc;
    for (OneToFifty IntIndex = IntLoc; IntIndex <= IntLoc + 1; ++IntIndex)
        Array2Par[IntLoc][IntIndex] = IntLoc;
    ++Array2Par[IntLoc][IntLoc - 1];
    Array2Par[IntLoc + 20][IntLoc] = Array1Par[IntLoc];
    IntGlob = 5;
}

Enumeration Func1(CapitalLetter CharPar1, CapitalLetter CharPar2) {
    CapitalLetter CharLoc1 = CharPar1;
    CapitalLetter CharLoc2 = CharLoc1;
    return CharLoc2 != CharPar2 ? Ident1 : Ident2;
}

bool Func2(const char* StrParI1, const char* StrParI2) {
    OneToThirty IntLoc = 1;
    CapitalLetter CharLoc = '\0';
    // The loop moves on only when the two characters differ; the benchmark's strings compare 'H'
    // with 'R', so one turn ends it.
    while (IntLoc <= 1) {
        if (Func1(StrParI1[IntLoc], StrParI2[IntLoc + 1]) == Ident1) {
            CharLoc = 'A';
            ++IntLoc;
        }
    }
    if (CharLoc >= 'W' && CharLoc <= 'Z')
        IntLoc = 7;
    if (CharLoc == 'X')
        return true;
    if (std::strcmp(StrParI1, StrParI2) > 0) {
        IntLoc += 7;
        return true;
    }
    return false;
}

bool Func3(Enumeration EnumParIn) {
    Enumeration EnumLoc = EnumParIn;
    return EnumLoc == Ident3;
}

} // namespace dhrystone
