// engine/cpu_check.cpp: refuses to start a BMI2 or POPCNT build on a processor without those
// instructions, with a message that names the build to use, instead of dying of an illegal
// instruction somewhere in start-up.
//
// The compiler may place BMI2 or POPCNT instructions anywhere in code built with -mbmi2 or
// -mpopcnt, static initialisers and main() included, so this file is compiled without them (the
// build files say so) and the test runs as a constructor of high priority: before every C++
// static initialiser of the engine.
#include "engine/cpu_check.h"

#include <cstdio>
#include <cstdlib>

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && !(defined(TARSEL_PORTABLE) && TARSEL_PORTABLE)

struct Requirement {
    bool met;
    const char* build;        // this build's name
    const char* instruction;  // the missing instruction set
    const char* other;        // the build to use instead
};

Requirement requirement() {
    __builtin_cpu_init();  // constructors that run before libgcc's own must call it first
    const bool popcnt = __builtin_cpu_supports("popcnt");
#if TARSEL_BMI2
    const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (!bmi2)
        return {false, "BMI2", "BMI2",
                popcnt ? "the POPCNT build (build/tarsel-popcnt, or make EXE=tarsel VARIANT=popcnt)"
                       : "the portable build (make EXE=tarsel VARIANT=portable)"};
#endif
    if (!popcnt)
        return {false, TARSEL_BMI2 ? "BMI2" : "POPCNT", "POPCNT",
                "the portable build (make EXE=tarsel VARIANT=portable)"};
    return {true, "", "", ""};
}

__attribute__((constructor(101))) void refuse_unsupported_processor() {
    const Requirement r = requirement();
    if (r.met) return;
    std::fprintf(stderr,
                 "tarsel: this is the %s build, and this processor has no %s instructions.\n"
                 "Use %s;\n"
                 "`make EXE=tarsel` builds the right one for the processor it runs on.\n",
                 r.build, r.instruction, r.other);
    std::fflush(stderr);
    std::_Exit(1);
}

#endif

}  // namespace

// The test itself has run by now; calling this from main keeps this file in the link (a static
// library contributes only the objects something refers to).
void check_processor() {}
