// Instruction-set copies of the hot loops, and the one helper that builds
// them and picks one at run time.
#pragma once

#include <utility>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(_WIN32)
// Further copies of a kernel for processors with AVX2 and with AVX-512. The
// kernels use only IEEE additions, multiplications, divisions, comparisons
// and conversions, which round the same in every instruction set, and the
// build never fuses a multiplication with an addition (-ffp-contract=off),
// so every copy gives the same bits. Left out on Windows, where GCC does not
// keep the stack aligned for 32- and 64-byte spills.
#define MPR_VECTOR_KERNELS 1
// A kernel body is inlined into each copy, so that each is compiled for its
// own instruction set.
#define MPR_INLINE_KERNEL inline __attribute__((always_inline))
#define MPR_TARGET_AVX2 __attribute__((target("avx2")))
#define MPR_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))
#else
#define MPR_VECTOR_KERNELS 0
#define MPR_INLINE_KERNEL inline
#endif

namespace mpr {

// Which copy of a kernel to run. Every copy gives the same bits; Best takes
// the fastest the processor runs.
enum class eKERNEL { Portable, Avx2, Avx512, Best };

// True when the AVX2 copies are built and the processor (and its system)
// runs them.
inline bool CpuRunsAvx2() {
#if MPR_VECTOR_KERNELS
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// The same for the AVX-512 copies (foundation, vector length, byte/word and
// double/quad word instructions). The compiler's check includes the
// system's support for the wider registers.
inline bool CpuRunsAvx512() {
#if MPR_VECTOR_KERNELS
  return CpuRunsAvx2() && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
         __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512dq") != 0;
#else
  return false;
#endif
}

// True when nKernel runs on this build and processor (Portable and Best
// always do).
inline bool KernelAvailable(eKERNEL nKernel) {
  switch (nKernel) {
    case eKERNEL::Avx2:
      return CpuRunsAvx2();
    case eKERNEL::Avx512:
      return CpuRunsAvx512();
    default:
      return true;
  }
}

// The copy a request for nKernel runs: Best is the widest the processor
// runs, a copy it does not run falls back to the portable one.
inline eKERNEL ResolveKernel(eKERNEL nKernel) {
  if (nKernel == eKERNEL::Best) {
    if (CpuRunsAvx512()) {
      return eKERNEL::Avx512;
    }
    return CpuRunsAvx2() ? eKERNEL::Avx2 : eKERNEL::Portable;
  }
  return KernelAvailable(nKernel) ? nKernel : eKERNEL::Portable;
}

// RunKernel<BODY>(nKernel, args...) calls BODY::Run<copy>(args...) compiled
// for the instruction set that nKernel resolves to. BODY::Run is a static
// member template over the eKERNEL of the copy (for a body that picks its
// vector width by it), declared MPR_INLINE_KERNEL, so that its whole loop,
// and the inline helpers it calls, are compiled once per copy. A lambda in
// a body is a function of its own, compiled without the copy's target and
// so as slow as the portable copy: a body's helpers are MPR_INLINE_KERNEL
// functions instead.
template <class BODY>
struct tagKERNEL_COPIES {
  template <class... ARGS>
  static decltype(auto) Portable(ARGS&&... args) {
    return BODY::template Run<eKERNEL::Portable>(std::forward<ARGS>(args)...);
  }
#if MPR_VECTOR_KERNELS
  template <class... ARGS>
  MPR_TARGET_AVX2 static decltype(auto) Avx2(ARGS&&... args) {
    return BODY::template Run<eKERNEL::Avx2>(std::forward<ARGS>(args)...);
  }
  template <class... ARGS>
  MPR_TARGET_AVX512 static decltype(auto) Avx512(ARGS&&... args) {
    return BODY::template Run<eKERNEL::Avx512>(std::forward<ARGS>(args)...);
  }
#endif
};

template <class BODY, class... ARGS>
decltype(auto) RunKernel(eKERNEL nKernel, ARGS&&... args) {
#if MPR_VECTOR_KERNELS
  switch (ResolveKernel(nKernel)) {
    case eKERNEL::Avx512:
      return tagKERNEL_COPIES<BODY>::Avx512(std::forward<ARGS>(args)...);
    case eKERNEL::Avx2:
      return tagKERNEL_COPIES<BODY>::Avx2(std::forward<ARGS>(args)...);
    default:
      break;
  }
#else
  static_cast<void>(nKernel);
#endif
  return tagKERNEL_COPIES<BODY>::Portable(std::forward<ARGS>(args)...);
}

}  // namespace mpr
