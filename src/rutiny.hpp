// Routines over an array view (pole, pocet): pole points to the first of
// pocet consecutive elements. They only read the elements and keep no state.
#pragma once

#include <string>

// Smallest element; with pocet < 1 there is none and the result is INT_MAX.
int minimum(const int* pole, int pocet);

// Largest element; with pocet < 1 there is none and the result is INT_MIN.
int maximum(const int* pole, int pocet);

// Sum of the elements, exact for any int array; 0 when pocet < 1.
long long soucet(const int* pole, int pocet);

// Exact product of the elements in decimal, with a leading '-' when it is
// negative; "1" when pocet < 1.
std::string soucin(const int* pole, int pocet);

// Arithmetic mean of the elements; with pocet < 1 there is none and the
// result is NaN.
double prumer(const int* pole, int pocet);

// Prints one line per element saying whether it is a prime number.
void prvocislo(const int* pole, int pocet);
