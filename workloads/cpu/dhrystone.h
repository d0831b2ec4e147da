// The data and procedures of the Dhrystone 1.1 integer benchmark, shared by its two files.
//
// The procedures live in two translation units, as the benchmark has always been built, so the
// optimiser cannot fold them into the measurement loop.
#pragma once

#include <cstdint>

namespace dhrystone {

enum Enumeration { Ident1, Ident2, Ident3, Ident4, Ident5 };

using OneToThirty = int;
using OneToFifty = int;
using CapitalLetter = char;
using String30 = char[31];
using Array1Dim = int[51];
using Array2Dim = int[51][51];

struct Record;
using RecordPtr = Record*;
struct Record {
    RecordPtr PtrComp;
    Enumeration Discr;
    Enumeration EnumComp;
    OneToFifty IntComp;
    String30 StringComp;
};

extern int IntGlob;
extern bool BoolGlob;
extern char Char1Glob;
extern char Char2Glob;
extern Array1Dim Array1Glob;
extern Array2Dim Array2Glob;
extern RecordPtr PtrGlb;
extern RecordPtr PtrGlbNext;

// First file: the measurement loop's own procedures.
void Proc1(RecordPtr PtrParIn);
void Proc2(OneToFifty* IntParIO);
void Proc3(RecordPtr PtrParOut);
void Proc4();
void Proc5();
// Second file.
void Proc6(Enumeration EnumParIn, Enumeration* EnumParOut);
void Proc7(OneToFifty IntParI1, OneToFifty IntParI2, OneToFifty* IntParOut);
void Proc8(Array1Dim Array1Par, Array2Dim Array2Par, OneToFifty IntParI1, OneToFifty IntParI2);
Enumeration Func1(CapitalLetter CharPar1, CapitalLetter CharPar2);
bool Func2(const char* StrParI1, const char* StrParI2);
bool Func3(Enumeration EnumParIn);

} // namespace dhrystone
