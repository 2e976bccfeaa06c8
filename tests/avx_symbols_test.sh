#!/bin/bash
# The AVX object must define only its own kernel functions: an inline or
# template function from a shared header, compiled there with AVX, would be
# a weak symbol the linker may pick for code that runs without AVX.
set -u
objects=("$@")
defined=$(nm -C --defined-only "${objects[@]}" | awk 'NF >= 3 {print $2, substr($0, index($0, $3))}')
weak=$(echo "$defined" | grep -E '^[WVuiw] ' || true)
if [ -n "$weak" ]; then
  echo "FAIL: the AVX object defines shared (weak) symbols:"
  echo "$weak"
  exit 1
fi
for expected in "ComputeBandAvx" "AvxIterationChain"; do
  echo "$defined" | grep -q "^T $expected(" || { echo "FAIL: $expected is not defined"; exit 1; }
done
echo "1 passed, 0 failed"
