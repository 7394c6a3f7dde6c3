#pragma once
// engine/cpu_check.h: the start-up test that the processor has the instructions this build was
// compiled for (BMI2, POPCNT). The test runs before main; main calls check_processor so that
// the test is linked in.
void check_processor();
