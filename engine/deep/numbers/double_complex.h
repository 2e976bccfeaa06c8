// A complex number in doubles as plain parts, with the sum and products
// the third-order runs' composition and skip take, each in the order its
// formula gives.
#pragma once

struct DoubleComplex {
  double Re, Im;
};

inline DoubleComplex operator+(DoubleComplex a, DoubleComplex b) {
  return {a.Re + b.Re, a.Im + b.Im};
}
inline DoubleComplex operator*(DoubleComplex a, DoubleComplex b) {
  return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}
inline DoubleComplex Times(double k, DoubleComplex a) { return {k * a.Re, k * a.Im}; }
