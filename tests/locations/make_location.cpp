// Makes a deep test location next to a minibrot: Newton's method finds the
// nucleus of the given period from a start point, the minibrot's size
// estimate scales the offset and the zoom, and, with --multiplier, a second
// Newton's method moves from the nucleus to the point of its cardioid whose
// cycle has that multiplier (1: the cusp). Prints the location as TOML.
//
//   zentrolux-make-location --from RE IM --period P --bits B
//       [--multiplier L] [--offset WR WI] [--local-zoom Z] --iterations N
//
// The centre is the nucleus (or the multiplier's point) plus s (WR + i WI),
// s the complex size estimate, and the zoom Z / |s|: the minibrot seen as
// the whole set would be at zoom Z with the offset as its centre.
#include <mpfr.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

mpfr_prec_t Bits = 256;

struct Complex {
  mpfr_t Re, Im;
  Complex() {
    mpfr_inits2(Bits, Re, Im, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_zero(Re, 1);
    mpfr_set_zero(Im, 1);
  }
  Complex(const Complex&) = delete;
  Complex& operator=(const Complex&) = delete;
  ~Complex() { mpfr_clears(Re, Im, static_cast<mpfr_ptr>(nullptr)); }
};

struct Real {
  mpfr_t X;
  Real() { mpfr_init2(X, Bits); }
  ~Real() { mpfr_clear(X); }
};

void Set(Complex& out, const Complex& a) {
  mpfr_set(out.Re, a.Re, MPFR_RNDN);
  mpfr_set(out.Im, a.Im, MPFR_RNDN);
}

void Add(Complex& out, const Complex& a, const Complex& b) {
  mpfr_add(out.Re, a.Re, b.Re, MPFR_RNDN);
  mpfr_add(out.Im, a.Im, b.Im, MPFR_RNDN);
}

void Sub(Complex& out, const Complex& a, const Complex& b) {
  mpfr_sub(out.Re, a.Re, b.Re, MPFR_RNDN);
  mpfr_sub(out.Im, a.Im, b.Im, MPFR_RNDN);
}

void Mul(Complex& out, const Complex& a, const Complex& b) {
  Real rr, ii, ri, ir;
  mpfr_mul(rr.X, a.Re, b.Re, MPFR_RNDN);
  mpfr_mul(ii.X, a.Im, b.Im, MPFR_RNDN);
  mpfr_mul(ri.X, a.Re, b.Im, MPFR_RNDN);
  mpfr_mul(ir.X, a.Im, b.Re, MPFR_RNDN);
  mpfr_sub(out.Re, rr.X, ii.X, MPFR_RNDN);
  mpfr_add(out.Im, ri.X, ir.X, MPFR_RNDN);
}

void Twice(Complex& out, const Complex& a) {
  mpfr_mul_2ui(out.Re, a.Re, 1, MPFR_RNDN);
  mpfr_mul_2ui(out.Im, a.Im, 1, MPFR_RNDN);
}

void Div(Complex& out, const Complex& a, const Complex& b) {
  Real norm, t, re, im;
  mpfr_sqr(norm.X, b.Re, MPFR_RNDN);
  mpfr_sqr(t.X, b.Im, MPFR_RNDN);
  mpfr_add(norm.X, norm.X, t.X, MPFR_RNDN);
  mpfr_mul(re.X, a.Re, b.Re, MPFR_RNDN);
  mpfr_mul(t.X, a.Im, b.Im, MPFR_RNDN);
  mpfr_add(re.X, re.X, t.X, MPFR_RNDN);
  mpfr_mul(im.X, a.Im, b.Re, MPFR_RNDN);
  mpfr_mul(t.X, a.Re, b.Im, MPFR_RNDN);
  mpfr_sub(im.X, im.X, t.X, MPFR_RNDN);
  mpfr_div(out.Re, re.X, norm.X, MPFR_RNDN);
  mpfr_div(out.Im, im.X, norm.X, MPFR_RNDN);
}

// Whether a Newton step is down to the last bits: |step| < 2^(16 - Bits).
bool Converged(const Complex& step) {
  Real m;
  mpfr_hypot(m.X, step.Re, step.Im, MPFR_RNDN);
  return mpfr_zero_p(m.X) || mpfr_get_exp(m.X) < 16 - Bits;
}

constexpr int MostNewtonSteps = 200;

// The nucleus: z_P(c) = 0, from c.
bool FindNucleus(Complex& c, long period) {
  for (int step = 0; step < MostNewtonSteps; ++step) {
    Complex z, dz, t, u;
    for (long n = 0; n < period; ++n) {
      Mul(t, z, dz);  // dz <- 2 z dz + 1, then z <- z^2 + c
      Twice(dz, t);
      mpfr_add_ui(dz.Re, dz.Re, 1, MPFR_RNDN);
      Mul(u, z, z);
      Add(z, u, c);
    }
    Div(t, z, dz);
    Sub(c, c, t);
    if (Converged(t)) return true;
  }
  return false;
}

// The size estimate 1 / (b l^2): l the product of 2 z_k for k < P, b the
// sum of the reciprocals of its partial products.
void SizeEstimate(const Complex& c, long period, Complex& size) {
  Complex z, l, b, t, one;
  mpfr_set_ui(l.Re, 1, MPFR_RNDN);
  mpfr_set_ui(b.Re, 1, MPFR_RNDN);
  mpfr_set_ui(one.Re, 1, MPFR_RNDN);
  Set(z, c);
  for (long k = 1; k < period; ++k) {
    Twice(t, z);
    Mul(l, l, t);
    Div(t, one, l);
    Add(b, b, t);
    Mul(t, z, z);
    Add(z, t, c);
  }
  Mul(t, l, l);
  Mul(t, t, b);
  Div(size, one, t);
}

// The point of the component whose cycle point z0 has (f^P)'(z0) = lambda:
// Newton's method on f^P(z0) - z0 = 0 and (f^P)'(z0) - lambda = 0 in (z0, c).
bool FindMultiplierPoint(Complex& c, long period, double lambda) {
  Complex z0, one;
  mpfr_set_ui(one.Re, 1, MPFR_RNDN);
  for (int step = 0; step < MostNewtonSteps; ++step) {
    // z, A = dz/dz0, B = dz/dc, C = dA/dz0, D = dA/dc along the cycle.
    Complex z, a, b, cz, d, t, u, v;
    Set(z, z0);
    mpfr_set_ui(a.Re, 1, MPFR_RNDN);
    for (long n = 0; n < period; ++n) {
      Mul(t, a, b);  // D <- 2 (A B + z D)
      Mul(u, z, d);
      Add(v, t, u);
      Twice(d, v);
      Mul(t, a, a);  // C <- 2 (A^2 + z C)
      Mul(u, z, cz);
      Add(v, t, u);
      Twice(cz, v);
      Mul(t, z, b);  // B <- 2 z B + 1
      Twice(b, t);
      Add(b, b, one);
      Mul(t, z, a);  // A <- 2 z A
      Twice(a, t);
      Mul(t, z, z);
      Add(z, t, c);
    }
    Complex f1, f2, a11, det, dz0, dc;
    Sub(f1, z, z0);
    Set(f2, a);
    mpfr_sub_d(f2.Re, f2.Re, lambda, MPFR_RNDN);
    Sub(a11, a, one);
    Mul(t, a11, d);
    Mul(u, b, cz);
    Sub(det, t, u);
    Mul(t, d, f1);
    Mul(u, b, f2);
    Sub(v, t, u);
    Div(dz0, v, det);
    Mul(t, a11, f2);
    Mul(u, cz, f1);
    Sub(v, t, u);
    Div(dc, v, det);
    Sub(z0, z0, dz0);
    Sub(c, c, dc);
    if (Converged(dc)) return true;
  }
  return false;
}

int Usage() {
  fprintf(stderr,
          "usage: zentrolux-make-location --from RE IM --period P --bits B [--multiplier L]\n"
          "       [--offset WR WI] [--local-zoom Z] --iterations N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char *fromRe = nullptr, *fromIm = nullptr, *offsetRe = "0", *offsetIm = "0";
  long period = 0, iterations = 0;
  double localZoom = 1.0, multiplier = 0.0;
  bool withMultiplier = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const int left = argc - i - 1;
    if (a == "--from" && left >= 2) {
      fromRe = argv[++i];
      fromIm = argv[++i];
    } else if (a == "--offset" && left >= 2) {
      offsetRe = argv[++i];
      offsetIm = argv[++i];
    } else if (a == "--period" && left >= 1) {
      period = atol(argv[++i]);
    } else if (a == "--bits" && left >= 1) {
      Bits = atol(argv[++i]);
    } else if (a == "--multiplier" && left >= 1) {
      multiplier = atof(argv[++i]);
      withMultiplier = true;
    } else if (a == "--local-zoom" && left >= 1) {
      localZoom = atof(argv[++i]);
    } else if (a == "--iterations" && left >= 1) {
      iterations = atol(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (fromRe == nullptr || period < 1 || Bits < 64 || iterations < 1 || localZoom <= 0.0)
    return Usage();

  Complex c;
  mpfr_set_str(c.Re, fromRe, 10, MPFR_RNDN);
  mpfr_set_str(c.Im, fromIm, 10, MPFR_RNDN);
  if (!FindNucleus(c, period)) {
    fprintf(stderr, "Newton's method found no nucleus of period %ld\n", period);
    return 1;
  }
  Complex size;
  SizeEstimate(c, period, size);
  if (withMultiplier && !FindMultiplierPoint(c, period, multiplier)) {
    fprintf(stderr, "Newton's method found no point of multiplier %g\n", multiplier);
    return 1;
  }
  Complex offset, centre;
  mpfr_set_str(offset.Re, offsetRe, 10, MPFR_RNDN);
  mpfr_set_str(offset.Im, offsetIm, 10, MPFR_RNDN);
  Mul(centre, size, offset);
  Add(centre, centre, c);
  Real magnitude, zoom;
  mpfr_hypot(magnitude.X, size.Re, size.Im, MPFR_RNDN);
  mpfr_d_div(zoom.X, localZoom, magnitude.X, MPFR_RNDN);
  // Digits enough for the pixels of a 16384-wide picture, and some.
  const long digits = static_cast<long>(mpfr_get_exp(zoom.X) * 0.30103) + 20;
  mpfr_printf("real = \"%.*Rf\"\nimag = \"%.*Rf\"\nzoom = \"%.3RE\"\niterations = %ld\n", digits,
              centre.Re, digits, centre.Im, zoom.X, iterations);
  return 0;
}
