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

// Each procedure is compiled as if its callers could not see it (the benchmark's separate
// compilation): never inlined, cloned or specialised for its arguments, whatever the build flags.
#define DHRYSTONE_PROCEDURE [[gnu::noipa]]

// First file: the measurement loop's own procedures.
DHRYSTONE_PROCEDURE void Proc1(RecordPtr PtrParIn);
DHRYSTONE_PROCEDURE void Proc2(OneToFifty* IntParIO);
DHRYSTONE_PROCEDURE void Proc3(RecordPtr PtrParOut);
DHRYSTONE_PROCEDURE void Proc4();
DHRYSTONE_PROCEDURE void Proc5();
// Second file.
DHRYSTONE_PROCEDURE void Proc6(Enumeration EnumParIn, Enumeration* EnumParOut);
DHRYSTONE_PROCEDURE void Proc7(OneToFifty IntParI1, OneToFifty IntParI2, OneToFifty* IntParOut);
DHRYSTONE_PROCEDURE void Proc8(Array1Dim Array1Par, Array2Dim Array2Par, OneToFifty IntParI1,
                               OneToFifty IntParI2);
DHRYSTONE_PROCEDURE Enumeration Func1(CapitalLetter CharPar1, CapitalLetter CharPar2);
DHRYSTONE_PROCEDURE bool Func2(const char* StrParI1, const char* StrParI2);
DHRYSTONE_PROCEDURE bool Func3(Enumeration EnumParIn);

} // namespace dhrystone
